// Worker threads that convert blocks; the caller writes them in order.
#pragma once

#include "convert.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace gexo_cli {

struct job {
    std::string in;
    block_result out;
    bool ready = false;
};

class pool {
  public:
    pool(unsigned n, const settings& s, const gx::projection& p);
    ~pool();
    pool(const pool&) = delete;
    pool& operator=(const pool&) = delete;

    void submit(job* j);
    void wait(job* j);

  private:
    void work(unsigned i);

    std::deque<converter> convs_;
    std::vector<std::thread> threads_;
    std::mutex m_;
    std::condition_variable todo_cv_, done_cv_;
    std::deque<job*> todo_;
    bool stop_ = false;
};

} // namespace gexo_cli
