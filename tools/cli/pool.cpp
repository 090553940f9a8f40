#include "pool.h"

#include <cassert>

namespace gexo_cli {

pool::pool(unsigned threads, std::size_t depth) : convs_(threads == 0 ? 1 : threads) {
    for (std::size_t i = 0; i < std::max<std::size_t>(depth, 1); ++i)
        jobs_.push_back(std::make_unique<job>());
    try {
        for (unsigned i = 0; i < threads; ++i)
            threads_.emplace_back([this, i] { work(i); });
    } catch (...) {
        stop(); // the threads already started
        throw;
    }
}

pool::~pool() {
    stop();
}

void pool::stop() {
    {
        std::lock_guard<std::mutex> l(m_);
        stop_ = true;
        for (job* j : todo_)
            j->st = job::state::free;
        todo_.clear();
    }
    todo_cv_.notify_all();
    for (auto& t : threads_) {
        if (t.joinable()) t.join();
    }
}

void pool::configure(const settings& s, gx::datum d) {
    std::lock_guard<std::mutex> l(m_);
    assert(count_ == 0 && busy_ == 0 && todo_.empty());
    for (auto& c : convs_)
        c.emplace(s, d);
}

job& pool::acquire() {
    assert(!full());
    job& j = *jobs_[(head_ + count_) % jobs_.size()];
    ++count_;
    return j;
}

void pool::unacquire() {
    assert(count_ > 0);
    --count_;
}

void pool::submit(job& j, bool convert) {
    if (!convert || threads_.empty()) {
        if (convert) {
            try {
                convs_[0]->run(j.in, j.out);
            } catch (...) {
                j.error = std::current_exception();
            }
        }
        j.st = job::state::done;
        return;
    }
    {
        std::lock_guard<std::mutex> l(m_);
        j.st = job::state::queued;
        todo_.push_back(&j);
    }
    todo_cv_.notify_one();
}

job& pool::oldest() {
    assert(!empty());
    job& j = *jobs_[head_];
    {
        std::unique_lock<std::mutex> l(m_);
        done_cv_.wait(l, [&j] { return j.st == job::state::done; });
    }
    if (j.error) {
        std::exception_ptr e = j.error;
        j.error = nullptr;
        std::rethrow_exception(e);
    }
    return j;
}

void pool::release() {
    assert(!empty());
    jobs_[head_]->st = job::state::free;
    head_ = (head_ + 1) % jobs_.size();
    --count_;
}

void pool::work(unsigned i) {
    for (;;) {
        job* j = nullptr;
        {
            std::unique_lock<std::mutex> l(m_);
            todo_cv_.wait(l, [this] { return stop_ || !todo_.empty(); });
            if (stop_) return;
            j = todo_.front();
            todo_.pop_front();
            ++busy_;
        }
        try {
            convs_[i]->run(j->in, j->out);
        } catch (...) {
            j->error = std::current_exception();
        }
        {
            std::lock_guard<std::mutex> l(m_);
            j->st = job::state::done;
            --busy_;
        }
        done_cv_.notify_all();
    }
}

} // namespace gexo_cli
