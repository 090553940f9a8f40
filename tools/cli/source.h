// The input: a file descriptor read in blocks of whole lines.
#pragma once

#include <string>

namespace gexo_cli {

class source {
  public:
    source(int fd, std::string name) : fd_(fd), name_(std::move(name)) {}
    ~source();
    source(const source&) = delete;
    source& operator=(const source&) = delete;

    const std::string& name() const { return name_; }

    // The next block of whole lines (the last line of the input may lack its
    // line end); false at the end of the input.
    bool next(std::string& block);

  private:
    int fd_;
    std::string name_;
    std::string carry_;
    bool eof_ = false;
};

} // namespace gexo_cli
