// The table of spellings against the library's readers: every text reads as
// the table says, to the bit, or is rejected for the reason it gives.
#include "spellings.h"

#include "gexo/text.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstdlib>
#include <set>

namespace {

using gx::test::spelling;

// Comparing raw bit patterns tells -0.0 from 0.0 and makes two identical NaNs equal.
std::uint64_t bits(double v) {
    return std::bit_cast<std::uint64_t>(v);
}

// For a rejected row, status names are compared so a failure prints readable names. For an
// accepted row, the status must be ok (ASSERT returns from this function for this row) and the
// value must match the table's decimal bit for bit.
void check_value(const spelling& s, gx::text_status status, double v) {
    if (s.rejected()) {
        EXPECT_EQ(gx::test::status_name(status), gx::test::status_name(*s.reason())) << s.where();
        return;
    }
    ASSERT_EQ(gx::test::status_name(status), "ok") << s.where();
    // strtod reads the table's decimal text; a "-0" there gives -0.0, which bits keeps apart from
    // 0.0.
    const double expected = std::strtod(s.expected.c_str(), nullptr);
    EXPECT_EQ(bits(v), bits(expected)) << s.where() << " gave " << v;
}

// Sends each row to the reader for its kind. A rejected zone must read as 0 and a rejected datum
// as a null pointer. An accepted datum must give exactly the canonical name written in the table.
TEST(Spellings, EachReadsAsTheTableSays) {
    const auto rows = gx::test::read_spellings();
    std::set<std::string> kinds;
    for (const spelling& s : rows) {
        kinds.insert(s.kind);
        double v = 0.0;
        if (s.kind == "angle" || s.kind == "packed") {
            const auto status = gx::parse_angle(s.text, s.angle_axis_of(), s.kind == "packed", v);
            check_value(s, status, v);
        } else if (s.kind == "number") {
            const auto status = gx::parse_number(s.text, v);
            check_value(s, status, v);
        } else if (s.kind == "zone") {
            EXPECT_EQ(gx::parse_zone(s.text), s.rejected() ? 0 : std::atoi(s.expected.c_str()))
                << s.where();
        } else {
            const gx::datum_name* d = gx::parse_datum(s.text);
            if (s.rejected()) {
                EXPECT_EQ(d, nullptr) << s.where();
            } else {
                ASSERT_NE(d, nullptr) << s.where();
                EXPECT_EQ(d->canonical, s.expected) << s.where();
            }
        }
    }
    // All five kinds must occur, so a table that lost every row of one kind fails.
    EXPECT_EQ(kinds.size(), 5u);
}

// A rejected text leaves the value as it was.
TEST(Spellings, RejectedTextsLeaveTheValue) {
    for (const spelling& s : gx::test::read_spellings()) {
        if (!s.rejected() || (s.kind != "angle" && s.kind != "packed" && s.kind != "number"))
            continue;
        // 1234.5 is a marker value that a reader must not overwrite when it rejects the text.
        double v = 1234.5;
        if (s.kind == "number") {
            gx::parse_number(s.text, v);
        } else {
            gx::parse_angle(s.text, s.angle_axis_of(), s.kind == "packed", v);
        }
        EXPECT_EQ(v, 1234.5) << s.where();
    }
}

} // namespace
