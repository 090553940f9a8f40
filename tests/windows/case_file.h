// The case table that the tests of the Windows DLLs run, as a text file: the
// Linux build writes it with its own results, a Windows host reads it back.
// One call per line, every double as its 64 bits in hexadecimal:
//
//   DATUM ZONE LAT LON ITEM EXPECTED NOTICE
//
// ITEM is "null" for a null pointer, else "h" and the text's bytes in
// hexadecimal; NOTICE is none, datum, zone or item.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace gx::wintest {

enum class notice_kind { none, datum, zone, item };

struct host_case {
    std::int32_t datum = 0;
    std::int32_t zone = 0;
    double lat = 0.0;
    double lon = 0.0;
    bool null_item = false;
    std::string item;      // the text without its NUL
    double expected = 0.0; // what the Linux build returns
    notice_kind notice = notice_kind::none;
    const char* item_pointer() const { return null_item ? nullptr : item.c_str(); }
};

// The 256-byte notice field a rejected call must show; empty for none.
const std::string& expected_field(notice_kind kind);

// Whether a result of a Windows DLL agrees with the Linux build's: the same
// NaN/infinity class and sign, and finite values within `tolerance` metres.
bool agrees(double got, double expected, double tolerance);

inline constexpr double tolerance_m = 1e-8;

std::string describe(const host_case& c);
std::string to_line(const host_case& c);
bool from_line(const std::string& line, host_case& c);
bool write_case_file(const std::string& path, const std::vector<host_case>& cases);
std::vector<host_case> read_case_file(const std::string& path); // empty on failure

} // namespace gx::wintest
