/*
 * Wraps the C library's iconv behind charset_converter. The constructor opens a descriptor for the
 * pair of encodings, convert passes one whole buffer through it and then resets it, and the
 * destructor closes it.
 */
#include "charset.h"

#include <iconv.h>

#include <stdexcept>
#include <string>

namespace gexo_cli {

namespace {

iconv_t descriptor(void* state) {
    return static_cast<iconv_t>(state);
}

} // namespace

charset_converter::charset_converter(const char* to, const char* from) {
    const iconv_t cd = iconv_open(to, from);
    // iconv_open reports failure with (iconv_t)-1, not with a null pointer.
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        throw std::runtime_error(std::string("the C library cannot convert ") + from + " to " + to +
                                 " (iconv)");
    }
    state_ = cd;
}

charset_converter::~charset_converter() {
    iconv_close(descriptor(state_));
}

bool charset_converter::convert(const char* in, std::size_t n, char* out, std::size_t room,
                                std::size_t& written) {
    char* ip = const_cast<char*>(in);
    std::size_t il = n;
    char* op = out;
    std::size_t ol = room;
    const std::size_t r = iconv(descriptor(state_), &ip, &il, &op, &ol);
    // Resets the descriptor's shift state, so the next call starts fresh whatever this one did.
    iconv(descriptor(state_), nullptr, nullptr, nullptr, nullptr);
    written = room - ol;
    // Success needs no iconv error and every input byte consumed; written still counts the bytes
    // produced when it fails.
    return r != static_cast<std::size_t>(-1) && il == 0;
}

} // namespace gexo_cli
