// The worker pool: converts blocks on worker threads and hands them back in
// the order they were given.
//
// Lifetime rules, all kept in this file:
// - The pool owns everything its threads touch: the jobs (input block and
//   converted output) and one converter per thread. The caller only borrows
//   a job: from acquire() to submit(), and from oldest() to release().
// - The destructor (also when an exception unwinds the caller, say a write
//   that failed) drops the jobs not yet started, waits for those being
//   converted and joins every thread; only then are the jobs and converters
//   freed, as members destroyed after the destructor's body.
// - configure() replaces the converters only while no job is queued or being
//   converted (between files).
// - A converter that throws hands the exception back with its job; oldest()
//   rethrows it on the caller's thread, but for a worker's running out of
//   memory: then the caller converts that block and all after it itself.
#pragma once

#include "convert.h"
#include "source.h"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace gexo_cli {

struct job {
    std::string in;
    chunk_kind kind = chunk_kind::records;
    block_result out;

  private:
    friend class pool;
    enum class state { free, queued, done } st = state::free;
    std::exception_ptr error;
};

class pool {
  public:
    // threads = 0: no threads; submit() converts on the caller's thread.
    // depth: the most jobs in flight (at least 1). When the system will not
    // start them all, half of those it started are kept, with the jobs in
    // flight they use (started() tells).
    pool(unsigned threads, std::size_t depth);
    ~pool();
    pool(const pool&) = delete;
    pool& operator=(const pool&) = delete;

    // New converters for the blocks to come; only when empty().
    void configure(const settings& s, gx::datum d);

    // Threads started, and why the system refused the next (no error: none
    // refused).
    std::size_t started() const { return threads_.size(); }
    std::error_code refused() const { return refused_; }
    // A worker ran out of memory: the blocks since were converted on the
    // caller's thread.
    bool short_of_memory() const { return short_of_memory_; }

    bool full() const { return count_ == limit_; }
    bool empty() const { return count_ == 0; }

    // The next job in the order (not full()); its input is the caller's to fill.
    job& acquire();
    // Gives back the job just acquired, unused.
    void unacquire();
    // Hands the job just acquired to a worker (convert) or marks it done as it
    // is (a block that needs no conversion).
    void submit(job& j, bool convert);
    // Waits for the oldest job (not empty()) and returns it; rethrows what
    // its conversion threw.
    job& oldest();
    // Returns the oldest job to the free ones.
    void release();

  private:
    void start(unsigned threads);
    void work(unsigned i);
    void stop();

    std::vector<std::unique_ptr<job>> jobs_; // a ring: head_ is the oldest
    std::size_t head_ = 0;
    std::size_t count_ = 0;
    std::size_t limit_ = 0; // jobs in flight at most
    // One per thread, and the caller's last.
    std::vector<std::optional<converter>> convs_;
    std::mutex m_;
    std::condition_variable todo_cv_, done_cv_;
    std::deque<job*> todo_;
    std::size_t busy_ = 0; // jobs being converted
    bool stop_ = false;
    std::error_code refused_;
    bool short_of_memory_ = false;     // the caller's thread alone converts
    std::vector<std::thread> threads_; // last: started after everything above exists
};

} // namespace gexo_cli
