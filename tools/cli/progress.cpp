/*
 * Draws a 30-column bar on standard error by rewriting one line after a carriage return, at most
 * once every 200 ms. clear() erases that line so that other messages start on a clean one.
 */
#include "progress.h"

#include <algorithm>
#include <cstdio>

namespace gexo_cli {

void progress_bar::update(std::uint64_t done, std::uint64_t rows) {
    if (!on_) return;
    const auto now = std::chrono::steady_clock::now();
    // The first update always draws, because shown_ is still false.
    if (shown_ && now - last_ < std::chrono::milliseconds(200)) return;
    last_ = now;
    shown_ = true;
    // The fraction is capped at 1. total_ is nonzero whenever on_ holds, since the constructor
    // turns a zero total off. For example, 45 of 100 gives 13 '#' and 45%.
    const double f = std::min(1.0, static_cast<double>(done) / static_cast<double>(total_));
    const int width = 30;
    const int fill = static_cast<int>(f * width);
    const double secs = std::chrono::duration<double>(now - start_).count();
    std::fprintf(stderr, "\r[%.*s%*s] %3d%%  %llu rows  %.1f s", fill,
                 "##############################", width - fill, "", static_cast<int>(f * 100.0),
                 static_cast<unsigned long long>(rows), secs);
    std::fflush(stderr);
}

void progress_bar::clear() {
    if (!shown_) return;
    std::fputs("\r\033[K", stderr);
    shown_ = false;
}

} // namespace gexo_cli
