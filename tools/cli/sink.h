// The output: text gathered into blocks and written to a file descriptor.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace gexo_cli {

inline constexpr std::size_t block_bytes = std::size_t{1} << 18;

class sink {
  public:
    explicit sink(int fd);
    ~sink();
    sink(const sink&) = delete;
    sink& operator=(const sink&) = delete;

    void write(std::string_view s);
    void flush();

  private:
    void put(std::string_view s);

    int fd_;
    std::string buf_;
};

} // namespace gexo_cli
