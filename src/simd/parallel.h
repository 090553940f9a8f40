// Splits a batch of points over threads.
#pragma once

#include <algorithm>
#include <cstddef>
#include <system_error>
#include <thread>
#include <vector>

namespace gx::detail {

// Calls work(begin, count) on contiguous shares of [0, n), one share per
// thread: `threads` of them (0: one per hardware thread), but none smaller
// than `min_share` points (below that, starting a thread costs more than it
// saves), each a multiple of `align` points. This thread takes the last
// share, and the rest of the work too if the system refuses a thread.
template <class Work>
void run_in_shares(std::size_t n, unsigned threads, std::size_t min_share, std::size_t align,
                   const Work& work) {
    std::size_t count = threads != 0 ? threads : std::max(1U, std::thread::hardware_concurrency());
    count = std::min(count, std::max<std::size_t>(1, n / min_share));
    const std::size_t share = (n / count + align - 1) / align * align;
    std::vector<std::thread> pool;
    std::size_t begin = 0;
    try {
        pool.reserve(count - 1);
        for (std::size_t t = 0; t + 1 < count && begin + share < n; ++t, begin += share) {
            pool.emplace_back(work, begin, share);
        }
    } catch (const std::system_error&) {
    }
    work(begin, n - begin);
    for (std::thread& th : pool)
        th.join();
}

} // namespace gx::detail
