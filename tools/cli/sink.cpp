/*
 * Gathers output text in a buffer and writes it to the descriptor once the buffer would pass
 * block_bytes, while pieces of block_bytes or more go straight out. put loops until every byte is
 * written and retries on EINTR; a closed pipe throws broken_pipe, and any other failure throws
 * fatal with the configured message.
 */
#include "sink.h"

#include "fatal.h"
#include "platform.h"

#include <cerrno>
#include <cstring>

namespace gexo_cli {

sink::sink(int fd, std::string failure, std::string note)
    : fd_(fd), failure_(std::move(failure)), note_(std::move(note)) {
    buf_.reserve(2 * block_bytes);
}

void sink::write(std::string_view s) {
    written_ += s.size();
    // Flushing first keeps the output in order when a large piece skips the buffer.
    if (buf_.size() + s.size() > block_bytes) flush();
    if (s.size() >= block_bytes) {
        put(s);
    } else {
        buf_.append(s);
    }
}

void sink::flush() {
    put(buf_);
    buf_.clear();
}

void sink::put(std::string_view s) {
    while (!s.empty()) {
        const std::ptrdiff_t n = platform::write(fd_, s.data(), s.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            if (errno == EPIPE) throw broken_pipe{};
            buf_.clear(); // nothing more is tried
            throw fatal{failure_ + ": " + std::strerror(errno) + note_};
        }
        s.remove_prefix(static_cast<std::size_t>(n));
    }
}

} // namespace gexo_cli
