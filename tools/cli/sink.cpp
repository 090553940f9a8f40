#include "sink.h"

#include "fatal.h"
#include "platform.h"

#include <cerrno>
#include <cstring>

namespace gexo_cli {

sink::sink(int fd) : fd_(fd) {
    buf_.reserve(2 * block_bytes);
}

sink::~sink() {
    if (fd_ > 2) platform::close(fd_);
}

void sink::write(std::string_view s) {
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
            throw fatal{std::string("cannot write the output: ") + std::strerror(errno)};
        }
        s.remove_prefix(static_cast<std::size_t>(n));
    }
}

} // namespace gexo_cli
