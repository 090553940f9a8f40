// The accept/reject table of the entry point: which calls give X or Y and
// which show which notice. Shared by the Linux tests and the tests that run
// the Windows DLLs.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>

namespace gx::test {

// The notice texts as the system shows them: Shift_JIS bytes, one NUL, blanks to 256.
inline std::string field(std::initializer_list<unsigned char> message) {
    std::string f(message.begin(), message.end());
    f.push_back('\0');
    f.resize(256, ' ');
    return f;
}
inline const std::string datum_field =
    field({0x91, 0xAA, 0x92, 0x6E, 0x8C, 0x6E, 0x82, 0xCC, 0x8E, 0x77, 0x92, 0xE8, 0x82, 0xAA,
           0x81, 0x41, 0x91, 0xCE, 0x8F, 0xDB, 0x8A, 0x4F, 0x82, 0xC5, 0x82, 0xB7, 0x81, 0x42});
inline const std::string zone_field =
    field({0x8C, 0x6E, 0x82, 0xCC, 0x8E, 0x77, 0x92, 0xE8, 0x82, 0xAA, 0x81, 0x41,
           0x94, 0xCD, 0x88, 0xCD, 0x8A, 0x4F, 0x82, 0xC5, 0x82, 0xB7, 0x81, 0x42});
inline const std::string item_field =
    field({0x8D, 0x80, 0x96, 0xDA, 0x96, 0xBC, 0x82, 0xAA, 0x81, 0x41, 0x91,
           0xCE, 0x8F, 0xDB, 0x8A, 0x4F, 0x82, 0xC5, 0x82, 0xB7, 0x81, 0x42});

enum class outcome { x, y, datum_notice, zone_notice, item_notice };

struct call_case {
    std::int32_t datum;
    std::int32_t zone;
    const char* item;
    outcome expected;
};

inline constexpr call_case call_cases[] = {
    {3, 9, "X", outcome::datum_notice},
    {-1, 9, "X", outcome::datum_notice},
    {7, 0, "X", outcome::datum_notice}, // only the first failing test shows
    {2, 0, "X", outcome::zone_notice},
    {1, -5, "Y", outcome::zone_notice},
    {1, 20, "X", outcome::zone_notice},
    {1, 0, "Z", outcome::zone_notice},
    {1, 1, "X", outcome::x},
    {0, 19, "Y", outcome::y},
    {1, 9, "x", outcome::x},
    {1, 9, "X", outcome::x},
    {1, 9, "Xyz", outcome::x}, // only the first byte counts
    {1, 9, "y", outcome::y},
    {2, 9, "Y", outcome::y},
    {1, 9, "YX", outcome::y},
    {1, 9, "", outcome::item_notice},
    {1, 9, " X", outcome::item_notice},
    {1, 9, "Z", outcome::item_notice},
    {1, 9, nullptr, outcome::item_notice}, // a host's empty string constant
};

} // namespace gx::test
