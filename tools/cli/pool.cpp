#include "pool.h"

namespace gexo_cli {

pool::pool(unsigned n, const settings& s, const gx::projection& p) {
    for (unsigned i = 0; i < n; ++i)
        convs_.emplace_back(s, p);
    for (unsigned i = 0; i < n; ++i)
        threads_.emplace_back([this, i] { work(i); });
}

pool::~pool() {
    {
        std::lock_guard<std::mutex> l(m_);
        stop_ = true;
    }
    todo_cv_.notify_all();
    for (auto& t : threads_)
        t.join();
}

void pool::submit(job* j) {
    {
        std::lock_guard<std::mutex> l(m_);
        j->ready = false;
        todo_.push_back(j);
    }
    todo_cv_.notify_one();
}

void pool::wait(job* j) {
    std::unique_lock<std::mutex> l(m_);
    done_cv_.wait(l, [j] { return j->ready; });
}

void pool::work(unsigned i) {
    for (;;) {
        job* j = nullptr;
        {
            std::unique_lock<std::mutex> l(m_);
            todo_cv_.wait(l, [this] { return stop_ || !todo_.empty(); });
            if (todo_.empty()) return;
            j = todo_.front();
            todo_.pop_front();
        }
        convs_[i].run(j->in, j->out);
        {
            std::lock_guard<std::mutex> l(m_);
            j->ready = true;
        }
        done_cv_.notify_all();
    }
}

} // namespace gexo_cli
