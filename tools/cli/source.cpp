#include "source.h"

#include "fatal.h"
#include "platform.h"
#include "sink.h"

#include <cerrno>
#include <cstring>

namespace gexo_cli {

source::~source() {
    if (fd_ > 2) platform::close(fd_);
}

bool source::next(std::string& block) {
    block.swap(carry_);
    carry_.clear();
    while (!eof_) {
        if (block.size() >= block_bytes) {
            const std::size_t nl = block.rfind('\n');
            if (nl != std::string::npos) {
                carry_.assign(block, nl + 1, std::string::npos);
                block.resize(nl + 1);
                return true;
            }
        }
        const std::size_t old = block.size();
        block.resize(old + block_bytes);
        std::ptrdiff_t n;
        do {
            n = platform::read(fd_, block.data() + old, block_bytes);
        } while (n < 0 && errno == EINTR);
        if (n < 0) {
            throw fatal{name_ + ": cannot read: " + std::strerror(errno)};
        }
        block.resize(old + static_cast<std::size_t>(n));
        if (n == 0) eof_ = true;
    }
    return !block.empty();
}

} // namespace gexo_cli
