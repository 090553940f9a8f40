// The notices a rejected call shows, and the platform layer that shows them.
#pragma once

#include <cstddef>

namespace gx::detail {

// A notice text lives in a fixed field of 256 bytes: the Shift_JIS message,
// one NUL, then blanks to the end. Whoever shows it gets the start of the field.
inline constexpr std::size_t notice_field_size = 256;

struct notice_field {
    char bytes[notice_field_size];
};

template <std::size_t N> constexpr notice_field make_notice_field(const unsigned char (&msg)[N]) {
    static_assert(N < notice_field_size);
    notice_field f{};
    std::size_t i = 0;
    for (; i < N; ++i)
        f.bytes[i] = static_cast<char>(msg[i]);
    f.bytes[i++] = '\0';
    for (; i < notice_field_size; ++i)
        f.bytes[i] = ' ';
    return f;
}

// "The geodetic datum given is not one that is handled."
inline constexpr unsigned char datum_message[] = {
    0x91, 0xAA, 0x92, 0x6E, 0x8C, 0x6E, 0x82, 0xCC, 0x8E, 0x77, 0x92, 0xE8, 0x82, 0xAA,
    0x81, 0x41, 0x91, 0xCE, 0x8F, 0xDB, 0x8A, 0x4F, 0x82, 0xC5, 0x82, 0xB7, 0x81, 0x42};
// "The zone given is out of range."
inline constexpr unsigned char zone_message[] = {0x8C, 0x6E, 0x82, 0xCC, 0x8E, 0x77, 0x92, 0xE8,
                                                 0x82, 0xAA, 0x81, 0x41, 0x94, 0xCD, 0x88, 0xCD,
                                                 0x8A, 0x4F, 0x82, 0xC5, 0x82, 0xB7, 0x81, 0x42};
// "The item name is not one that is handled."
inline constexpr unsigned char item_message[] = {0x8D, 0x80, 0x96, 0xDA, 0x96, 0xBC, 0x82, 0xAA,
                                                 0x81, 0x41, 0x91, 0xCE, 0x8F, 0xDB, 0x8A, 0x4F,
                                                 0x82, 0xC5, 0x82, 0xB7, 0x81, 0x42};

inline constexpr notice_field datum_notice = make_notice_field(datum_message);
inline constexpr notice_field zone_notice = make_notice_field(zone_message);
inline constexpr notice_field item_notice = make_notice_field(item_message);

inline constexpr char notice_caption[] = " caution !";

// MB_SETFOREGROUND with the zero-valued MB_OK and MB_APPLMODAL, and no icon.
inline constexpr unsigned notice_style = 0x10000;

// Shows one notice and returns once it has been dismissed; what it shows and
// how is the platform's (a message box on Windows, a line on standard error
// elsewhere). The owner is always null. Defined once per platform; tests
// link their own definition to record every notice.
void show_notice(const void* owner, const char* text, const char* caption, unsigned style) noexcept;

} // namespace gx::detail
