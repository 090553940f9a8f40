#include "pool.h"

#include "output.h"

#include <algorithm>
#include <cassert>
#include <new>
#include <system_error>

namespace gexo_cli {

pool::pool(unsigned threads, std::size_t depth) : convs_(threads + 1) {
    for (std::size_t i = 0; i < std::max<std::size_t>(depth, 1); ++i)
        jobs_.push_back(std::make_unique<job>());
    limit_ = jobs_.size();
    start(threads);
    if (refused_) {
        // The system has no room for another thread (a memory or process
        // limit): the blocks in flight need room too. Half as many, and as
        // many blocks in flight as they use.
        const std::size_t got = threads_.size();
        stop();
        threads_.clear();
        stop_ = false;
        start(static_cast<unsigned>(got / 2));
        limit_ = std::min(limit_, threads_.empty() ? std::size_t{1} : 2 * threads_.size() + 2);
    }
}

void pool::start(unsigned threads) {
    // As many threads as the system gives; none: the caller's thread
    // converts.
    threads_.reserve(threads);
    for (unsigned i = 0; i < threads; ++i) {
        try {
            threads_.push_back(start_worker([this, i] { work(i); }));
        } catch (const std::system_error& e) {
            refused_ = e.code();
            break;
        }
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
    if (!convert || threads_.empty() || short_of_memory_) {
        if (convert) {
            try {
                convs_.back()->run(j.in, j.out);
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
        try {
            std::rethrow_exception(e);
        } catch (const std::bad_alloc&) {
            // Memory ran short on a worker (each thread costs a stack and
            // an allocation arena): the rest is converted here, this block
            // first. Out of memory here too ends the run.
            if (threads_.empty()) throw;
            short_of_memory_ = true;
            j.out = block_result{};
            convs_.back()->run(j.in, j.out);
        }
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
