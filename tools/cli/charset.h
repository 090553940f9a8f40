// The system's converter between two character encodings, as encoding.cpp
// uses it to capture CP932: glibc's iconv on POSIX systems
// (charset_iconv.cpp), the code page functions on Windows (charset_win.cpp,
// which knows "CP932" and "UTF-32LE", the pair encoding.cpp asks for).
#pragma once

#include <cstddef>

namespace gexo_cli {

class charset_converter {
  public:
    // Throws std::runtime_error when the system cannot convert from `from`
    // to `to`.
    charset_converter(const char* to, const char* from);
    ~charset_converter();
    charset_converter(const charset_converter&) = delete;
    charset_converter& operator=(const charset_converter&) = delete;

    // Converts all of in, or returns false (and keeps no state either way).
    bool convert(const char* in, std::size_t n, char* out, std::size_t room, std::size_t& written);

  private:
    void* state_ = nullptr; // the iconv descriptor; on Windows the direction
};

} // namespace gexo_cli
