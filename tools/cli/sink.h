// The output text, gathered into blocks and written to a file descriptor;
// every write is checked.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace gexo_cli {

inline constexpr std::size_t block_bytes = std::size_t{1} << 18;

// The reader of the output went away (a pipe to head, say): the run ends at
// once, without a message.
struct broken_pipe {};

class sink {
  public:
    // fd stays open. A failed write ends the run with the message
    // "FAILURE: <the system's reason>NOTE".
    sink(int fd, std::string failure, std::string note = "");
    sink(const sink&) = delete;
    sink& operator=(const sink&) = delete;

    void write(std::string_view s);
    void flush();
    // Bytes given to write() so far.
    unsigned long long written() const { return written_; }

  private:
    void put(std::string_view s);

    int fd_;
    std::string failure_, note_;
    std::string buf_;
    unsigned long long written_ = 0;
};

} // namespace gexo_cli
