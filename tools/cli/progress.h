// The progress bar on standard error.
#pragma once

#include <chrono>
#include <cstdint>

namespace gexo_cli {

class progress_bar {
  public:
    progress_bar(bool on, std::uint64_t total) : on_(on && total > 0), total_(total) {}

    void update(std::uint64_t done, std::uint64_t rows);
    // Clears the bar before other text goes to standard error.
    void clear();

  private:
    bool on_;
    std::uint64_t total_;
    bool shown_ = false;
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point last_{};
};

} // namespace gexo_cli
