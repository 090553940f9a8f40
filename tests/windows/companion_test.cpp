// The companion DLL's code built for Linux, against the C++ API and the table
// of spellings (the case table), and against the exported gexo; its
// failures, its reading of UTF-16, and the caller's floating-point
// environment.
#include "companion_cases.h"
#include "gexo.h"
#include "gexo/zone.hpp"
#include "gexox.h"
#include "machine_state.h"
#include "recording_notice.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cfenv>
#include <cmath>
#include <cstring>
#include <immintrin.h>
#include <limits>
#include <string>

namespace {

using namespace gx::wintest;
using gx::test::machine_state;
using gx::test::read_state;

using number_fn = double (*)(const std::int32_t*, const std::int32_t*, const double*,
                             const double*);

number_fn function_of(companion_fn f) {
    switch (f) {
    case companion_fn::x:
        return gexo_x;
    case companion_fn::y:
        return gexo_y;
    case companion_fn::lat:
        return gexo_lat;
    case companion_fn::lon:
        return gexo_lon;
    case companion_fn::convergence:
        return gexo_convergence;
    case companion_fn::scale:
        return gexo_scale;
    default:
        return nullptr;
    }
}

using text_fn = double (*)(const std::uint16_t*);

text_fn text_function_of(companion_fn f) {
    return f == companion_fn::deg ? gexo_deg : f == companion_fn::zone ? gexo_zone : gexo_datum;
}

double run(const companion_case& c) {
    if (takes_text(c.fn)) {
        std::u16string t = c.text;
        return text_function_of(c.fn)(reinterpret_cast<const std::uint16_t*>(t.c_str()));
    }
    return function_of(c.fn)(&c.datum, &c.zone, &c.a, &c.b);
}

bool same_bits(double a, double b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

const std::vector<companion_case>& table() {
    static const std::vector<companion_case> t = make_companion_table();
    return t;
}

// Built from the same code with the same math library, every function gives
// the C++ API's bits, and angles, zones and datums from text the values of
// the table of spellings, to the bit.
TEST(Companion, AgreesWithTheCppApiAndTheSpellingsBitForBit) {
    std::size_t rejected = 0, texts[companion_fn_count] = {};
    for (const companion_case& c : table()) {
        const double r = run(c);
        EXPECT_TRUE(same_bits(r, c.expected) || (std::isnan(r) && std::isnan(c.expected)))
            << describe(c) << " gave " << r << ", expected " << c.expected;
        rejected += std::isnan(c.expected);
        ++texts[static_cast<int>(c.fn)];
    }
    EXPECT_GT(rejected, 100u);
    EXPECT_GT(texts[static_cast<int>(companion_fn::deg)], 100u);
    EXPECT_GT(texts[static_cast<int>(companion_fn::zone)], 50u);
    EXPECT_GT(texts[static_cast<int>(companion_fn::datum)], 20u);
}

// UTF-16 as VBA passes it: a surrogate pair is one character, an unpaired
// surrogate makes the text no text, and more than 128 units are no angle.
TEST(Companion, ReadsUtf16Strictly) {
    const auto deg = [](std::u16string t) {
        return gexo_deg(reinterpret_cast<const std::uint16_t*>(t.c_str()));
    };
    const auto zone = [](std::u16string t) {
        return gexo_zone(reinterpret_cast<const std::uint16_t*>(t.c_str()));
    };
    EXPECT_EQ(deg(u"36\u00B030\u2032"), 36.5);
    EXPECT_TRUE(std::isnan(deg(u"36\xD800"))); // a high surrogate at the end
    EXPECT_TRUE(std::isnan(deg(u"\xDC00"
                               u"36"))); // a low surrogate alone
    EXPECT_TRUE(std::isnan(deg(u"3\xD800"
                               u"6")));             // a high surrogate before a digit
    EXPECT_TRUE(std::isnan(deg(u"36\U0001F600")));  // a pair: a character, not an angle
    EXPECT_EQ(zone(u"\u7B2C\u2168\u7CFB"), 9.0);    // 第Ⅸ系
    EXPECT_TRUE(std::isnan(zone(u"\u216A\u2169"))); // ⅪⅩ: no zone
    EXPECT_TRUE(std::isnan(zone(u"\xFF19"
                                u"\xD800"))); // ９ and a surrogate alone
    EXPECT_TRUE(std::isnan(gexo_datum(nullptr)));
    EXPECT_TRUE(std::isnan(gexo_zone(nullptr)));
    EXPECT_EQ(deg(u"  " + std::u16string(120, u'0') + u"1  "), 1.0);
    EXPECT_TRUE(std::isnan(deg(std::u16string(128, u'0') + u"1")));
}

TEST(Companion, ForwardGivesTheBitsOfTheExportedFunctionWithoutANotice) {
    for (const companion_case& c : table()) {
        if (c.fn != companion_fn::x && c.fn != companion_fn::y) continue;
        if (!(std::fabs(c.a) <= 90.0) || !std::isfinite(c.b) || !gx::is_datum_code(c.datum) ||
            !gx::zone::valid(c.zone))
            continue;
        const double g = gexo(&c.datum, &c.zone, &c.a, &c.b, c.fn == companion_fn::x ? "X" : "Y");
        const double r = run(c);
        EXPECT_TRUE(same_bits(r, g) || (std::isnan(r) && std::isnan(g))) << describe(c);
    }
    gx::test::take_notices();
    for (const companion_case& c : table())
        run(c);
    EXPECT_TRUE(gx::test::take_notices().empty()) << "the companion shows no notice";
}

TEST(Companion, NullPointersGiveNaN) {
    const std::int32_t datum = 1, zone = 9;
    const double a = 36.0, b = 140.0;
    for (int f = 0; f < companion_number_fn_count; ++f) {
        const number_fn fn = function_of(static_cast<companion_fn>(f));
        EXPECT_TRUE(std::isfinite(fn(&datum, &zone, &a, &b)));
        EXPECT_TRUE(std::isnan(fn(nullptr, &zone, &a, &b))) << f;
        EXPECT_TRUE(std::isnan(fn(&datum, nullptr, &a, &b))) << f;
        EXPECT_TRUE(std::isnan(fn(&datum, &zone, nullptr, &b))) << f;
        EXPECT_TRUE(std::isnan(fn(&datum, &zone, &a, nullptr))) << f;
    }
    EXPECT_TRUE(std::isnan(gexo_deg(nullptr)));
    EXPECT_TRUE(std::isnan(gexo_zone(nullptr)));
    EXPECT_TRUE(std::isnan(gexo_datum(nullptr)));
}

// X and Y that no position has give NaN; the poles give the poles, and their
// convergence and scale the limits along the meridian given.
TEST(Companion, PlaneBeyondTheProjectionAndThePoles) {
    const std::int32_t datum = 1, zone = 9;
    const struct {
        double x, y;
    } beyond[] = {{1e9, 0.0}, {-1.5e7, 0.0}, {6015821.5, 10.0}, {0.0, -2e7}, {0.0, 1.9e7}};
    for (const auto& c : beyond) {
        EXPECT_TRUE(std::isnan(gexo_lat(&datum, &zone, &c.x, &c.y))) << c.x << " " << c.y;
        EXPECT_TRUE(std::isnan(gexo_lon(&datum, &zone, &c.x, &c.y))) << c.x << " " << c.y;
    }
    const double north = 6015821.4166, zero = 0.0;
    EXPECT_NEAR(gexo_lat(&datum, &zone, &north, &zero), 90.0, 1e-6);
    const double pole = 90.0, meridian = 139.83333333333334, east = 141.0;
    EXPECT_NEAR(gexo_convergence(&datum, &zone, &pole, &east), east - meridian, 1e-12);
    EXPECT_NEAR(gexo_scale(&datum, &zone, &pole, &east), 0.9999, 1e-15);
    EXPECT_EQ(gexo_convergence(&datum, &zone, &pole, &meridian), 0.0);
    EXPECT_NEAR(gexo_scale(&datum, &zone, &pole, &meridian), 0.9999, 1e-15);
}

// The inverse undoes the forward to well within a micrometre across a zone.
TEST(Companion, InverseUndoesTheForward) {
    for (std::int32_t zone = gx::zone::first; zone <= gx::zone::last; ++zone) {
        const std::int32_t datum = 1;
        for (double x : {-250e3, 0.0, 300e3}) {
            for (double y : {-200e3, 0.0, 150e3}) {
                const double lat = gexo_lat(&datum, &zone, &x, &y);
                const double lon = gexo_lon(&datum, &zone, &x, &y);
                EXPECT_NEAR(gexo_x(&datum, &zone, &lat, &lon), x, 1e-6);
                EXPECT_NEAR(gexo_y(&datum, &zone, &lat, &lon), y, 1e-6);
            }
        }
    }
}

// Other rounding, exceptions unmasked, flags raised, flush-to-zero: the same
// bits, no trap, and the caller's environment and errno as they were.
TEST(Companion, CallerEnvironmentChangesNothing) {
    const unsigned envs[] = {0x0000 /* all unmasked */, 0x4000 | 0x1F80 /* upward */,
                             0x6000 | 0x1F80 /* toward zero */, 0x1F80 | 0x3F /* flags raised */,
                             0x8040 | 0x1F80 /* FTZ, DAZ */};
    std::vector<double> reference;
    for (const companion_case& c : table())
        reference.push_back(run(c));
    for (unsigned mxcsr : envs) {
        for (std::size_t i = 0; i < table().size(); ++i) {
            const companion_case& c = table()[i];
            _mm_setcsr(mxcsr);
            errno = 4321;
            const machine_state before = read_state();
            const double r = run(c);
            const machine_state after = read_state();
            _mm_setcsr(0x1F80);
            EXPECT_EQ(before, after) << describe(c) << " under MXCSR " << std::hex << mxcsr;
            EXPECT_TRUE(same_bits(r, reference[i]) || (std::isnan(r) && std::isnan(reference[i])))
                << describe(c) << " under MXCSR " << std::hex << mxcsr;
        }
    }
}

TEST(CompanionFile, EveryCaseSurvivesTheTextFile) {
    for (const companion_case& c : table()) {
        companion_case back;
        ASSERT_TRUE(from_line(to_line(c), back)) << to_line(c);
        EXPECT_EQ(to_line(back), to_line(c));
    }
    companion_case c;
    EXPECT_FALSE(from_line("gexo_nothing 1 9 0 0 0", c));
    EXPECT_FALSE(from_line("gexo_deg u12 0000000000000000", c));
}

} // namespace
