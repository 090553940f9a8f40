// A notice layer for tests: records every notice instead of showing it.
#pragma once

#include <string>
#include <vector>

namespace gx::test {

struct recorded_notice {
    const void* owner;
    const char* text;  // the pointer the entry point passed
    std::string field; // the 256 bytes found there
    std::string caption;
    unsigned style;
};

// Notices shown on this thread since the last call of take_notices.
std::vector<recorded_notice> take_notices();

} // namespace gx::test
