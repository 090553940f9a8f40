/*
 * Reads a file or descriptor in reads of block_bytes and hands the text out in chunks: whole
 * records where it can, and a record longer than max_record_bytes as a head, bodies and a tail.
 * fill opens the path on first use, reads one block and notes where the last complete record ends
 * (last_end_) or where a long record ends (long_end_). next picks the kind of chunk to hand out
 * and calls fill until one is ready. emit keeps the unsent remainder in buf_.
 */
#include "source.h"

#include "fatal.h"
#include "platform.h"
#include "sink.h"
#include "text.h"

#include <cerrno>
#include <cstring>

namespace gexo_cli {

source::~source() {
    close();
}

void source::close() {
    // Descriptors 0 to 2 are the standard streams and stay open; setting fd_ to -1 makes a second
    // close do nothing.
    if (fd_ > 2) platform::close(fd_);
    fd_ = -1;
}

// Hands out the first n bytes; the rest stays for the next chunk.
void source::emit(std::string& text, std::size_t n) {
    text.swap(buf_);
    buf_.assign(text, n, std::string::npos);
    text.resize(n);
    // Positions count from the start of buf_, so last_end_ moves down by n; for example, last_end_
    // 300 with n 200 leaves 100.
    last_end_ = last_end_ > n ? last_end_ - n : 0;
    long_end_ = 0;
}

void source::fill() {
    if (!path_.empty()) {
        fd_ = platform::open_read(path_);
        if (fd_ < 0) throw fatal{printable(name_) + ": cannot open: " + std::strerror(errno)};
        path_.clear();
    }
    const std::size_t old = buf_.size();
    buf_.resize(old + block_bytes);
    std::ptrdiff_t n;
    do {
        n = platform::read(fd_, buf_.data() + old, block_bytes);
    } while (n < 0 && errno == EINTR);
    if (n < 0) {
        const int err = errno;
        buf_.resize(old);
        throw fatal{printable(name_) + ": cannot read: " + std::strerror(err)};
    }
    const auto got = static_cast<std::size_t>(n);
    buf_.resize(old + got);
    if (got == 0) {
        eof_ = true;
        close();
        return;
    }
    std::size_t from = old;
    if (long_) {
        // The end of the long record first, then the records after it.
        const std::size_t e = scan_.first_end(buf_.data(), from, old + got);
        // No end was found, so the long record runs through the whole new block.
        if (e == record_scanner::npos) return;
        long_end_ = e + 1;
        from = e + 1;
    }
    const std::size_t e = scan_.last_end(buf_.data(), from, old + got);
    if (e != record_scanner::npos) last_end_ = e + 1;
}

bool source::next(std::string& text, chunk_kind& kind) {
    for (;;) {
        const std::size_t n = buf_.size();
        if (long_) {
            if (long_end_ > 0 || eof_) {
                kind = chunk_kind::long_tail;
                long_ = false;
                emit(text, long_end_ > 0 ? long_end_ : n);
                return true;
            }
            // Body chunks wait for a full block, so a long record goes out in large pieces.
            if (n >= block_bytes) {
                kind = chunk_kind::long_body;
                emit(text, n);
                return true;
            }
        } else {
            if (last_end_ >= block_bytes) {
                kind = chunk_kind::records;
                emit(text, last_end_);
                return true;
            }
            // Unterminated text beyond max_record_bytes sends the complete records first, or else
            // starts long-record mode with everything buffered.
            if (n - last_end_ > max_record_bytes) {
                if (last_end_ > 0) {
                    kind = chunk_kind::records;
                    emit(text, last_end_);
                } else {
                    kind = chunk_kind::long_head;
                    emit(text, n);
                    long_ = true;
                }
                return true;
            }
            if (eof_) {
                if (n == 0) return false;
                kind = chunk_kind::records;
                emit(text, n);
                return true;
            }
        }
        // Nothing is ready yet, so read more and decide again.
        fill();
    }
}

} // namespace gexo_cli
