/*
 * Replaces the notice layer for tests: each notice shown goes into a per-thread list, which
 * take_notices hands back and empties in one step.
 */
#include "recording_notice.h"

#include "core/notice.h"

#include <utility>

namespace gx {
namespace {
thread_local std::vector<test::recorded_notice> notices;
}

std::vector<test::recorded_notice> test::take_notices() {
    return std::exchange(notices, {});
}

void detail::show_notice(const void* owner, const char* text, const char* caption,
                         unsigned style) noexcept {
    // Reads notice_field_size bytes at text, embedded NULs included, so text must point to at
    // least that many bytes.
    notices.push_back({owner, text, std::string(text, detail::notice_field_size), caption, style});
}

} // namespace gx
