// Angles: gx::parse_angle against the grammar written again, as regular
// expressions over the text with its full-width and look-alike characters
// folded, with the value computed exactly in rational arithmetic (GMP) and
// rounded to the nearest double, ties to even. Every text the one accepts the
// other must accept with the same bits; every text it rejects, the other must
// reject.
//
// First byte: bit 0 longitude (else latitude), bit 1 packed, bit 2 any axis.
// The rest is the text.
#include "gexo/text.hpp"
#include "utf8_fold.h"

#include <gmpxx.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <regex>
#include <string>

namespace {

using fuzz_oracle::folded;

const std::string B = "[ \\t]*";
const std::string W = "([0-9]+)";
const std::string F = "([0-9]+\\.?[0-9]*|\\.[0-9]+)";
const std::string DM = "(?:d|\xC2\xB0|\xC2\xBA|\xCB\x9A|\xE5\xBA\xA6)";
const std::string MM = "(?:m|'|\xE2\x80\xB2|\xE2\x80\x99|\xE5\x88\x86)";
const std::string SM = "(?:s|\"|''|\xE2\x80\xB3|\xE2\x80\x9D|\xE7\xA7\x92)";
const std::string C = ":";
const std::string KS = "\xE7\xA7\x92"; // 秒
const std::string WORD = "\xE5\x8C\x97\xE7\xB7\xAF|\xE5\x8D\x97\xE7\xB7\xAF|"
                         "\xE6\x9D\xB1\xE7\xB5\x8C|\xE8\xA5\xBF\xE7\xB5\x8C"; // 北緯 南緯 東経 西経
const std::string DEC = "([0-9]+\\.?[0-9]*|\\.[0-9]+)([eE][+-]?[0-9]+)?";

// The forms of a body, each its own expression so that the groups are known.
struct forms {
    std::regex dec{"^" + DEC + "$"};
    std::regex deg{"^" + F + DM + "$"};                                         // F°
    std::regex min{"^" + W + DM + B + F + "(" + MM + ")?$"};                    // D°F′
    std::regex sec{"^" + W + DM + B + W + MM + B + F + "(" + SM + ")?$"};       // D°M′F″
    std::regex sec_kanji{"^" + W + DM + B + W + MM + B + W + KS + "([0-9]+)$"}; // D度M分S秒FFF
    std::regex colon2{"^" + W + C + F + "$"};
    std::regex colon3{"^" + W + C + W + C + F + "$"};
    std::regex packed{"^([0-9]+)(?:\\.([0-9]*))?$"};
    std::regex outer{"^" + B + "(?:(" + WORD + "|[NSEW])" + B + "(.*?)|(.*?)" + B +
                     "([NSEW])|([+-]?)(.*?))" + B + "$"};
};

const forms& re() {
    static const forms f;
    return f;
}

// The double nearest to q >= 0, ties to even; infinity beyond the largest.
double nearest(const mpq_class& q) {
    if (q == 0) return 0.0;
    double d = mpq_get_d(q.get_mpq_t()); // toward zero
    const mpq_class top = mpq_class(DBL_MAX) + mpq_class(mpz_class(1) << 970, 1);
    if (std::isinf(d) || q >= top) return q >= top ? INFINITY : DBL_MAX;
    double up = std::nextafter(d, INFINITY);
    if (std::isinf(up)) return d;
    if (mpq_class(up) <= q) { // mpq_get_d truncated further than one step
        d = up;
        up = std::nextafter(d, INFINITY);
    }
    const mpq_class below = q - mpq_class(d);
    const mpq_class above = mpq_class(up) - q;
    if (below < above) return d;
    if (above < below) return up;
    return (std::bit_cast<std::uint64_t>(d) & 1) == 0 ? d : up;
}

mpq_class decimal(const std::string& whole, const std::string& fraction) {
    mpq_class v(mpz_class(whole.empty() ? "0" : whole, 10));
    if (!fraction.empty()) {
        mpz_class scale;
        mpz_ui_pow_ui(scale.get_mpz_t(), 10, fraction.size());
        v += mpq_class(mpz_class(fraction, 10), scale);
    }
    v.canonicalize();
    return v;
}

// F split at its point.
void split(const std::string& f, std::string& whole, std::string& fraction) {
    const std::size_t dot = f.find('.');
    whole = f.substr(0, dot);
    fraction = dot == std::string::npos ? "" : f.substr(dot + 1);
}

// D + last / 60 (minutes last) or D + M / 60 + last / 3600; nullopt when a
// part is out of range.
std::optional<double> sexagesimal(const std::string& d, const std::string* m,
                                  const std::string& f) {
    std::string fw, ff;
    split(f, fw, ff);
    const mpq_class last = decimal(fw, ff);
    if (last >= 60) return std::nullopt;
    mpq_class v(mpz_class(d, 10));
    if (m != nullptr) {
        const mpz_class mm(*m, 10);
        if (mm >= 60) return std::nullopt;
        v += mpq_class(mm, 60) + last / 3600;
    } else {
        v += last / 60;
    }
    v.canonicalize();
    return nearest(v);
}

// The reference value of a body (no sign, no letter); nullopt if rejected.
std::optional<double> body(const std::string& b, bool packed, bool letter_after) {
    const forms& r = re();
    std::smatch m;
    if (packed) {
        if (!std::regex_match(b, m, r.packed)) return std::nullopt;
        std::string w = m[1].str();
        if (w.size() < 5) w.insert(0, 5 - w.size(), '0');
        const std::string d = w.substr(0, w.size() - 4), mi = w.substr(w.size() - 4, 2);
        return sexagesimal(d, &mi, w.substr(w.size() - 2) + (m[2].matched ? "." + m[2].str() : ""));
    }
    if (std::regex_match(b, m, r.dec)) return std::strtod(b.c_str(), nullptr);
    if (std::regex_match(b, m, r.deg)) return std::strtod(m[1].str().c_str(), nullptr);
    if (std::regex_match(b, m, r.min)) {
        if (letter_after && !m[3].matched) return std::nullopt;
        return sexagesimal(m[1], nullptr, m[2]);
    }
    if (std::regex_match(b, m, r.sec)) {
        if (letter_after && !m[4].matched) return std::nullopt;
        const std::string mi = m[2];
        return sexagesimal(m[1], &mi, m[3]);
    }
    if (std::regex_match(b, m, r.sec_kanji)) {
        const std::string mi = m[2];
        return sexagesimal(m[1], &mi, m[3].str() + "." + m[4].str());
    }
    if (std::regex_match(b, m, r.colon2)) return sexagesimal(m[1], nullptr, m[2]);
    if (std::regex_match(b, m, r.colon3)) {
        const std::string mi = m[2];
        return sexagesimal(m[1], &mi, m[3]);
    }
    return std::nullopt;
}

// axis: 0 latitude, 1 longitude, 2 any.
std::optional<double> reference(const std::string& raw, int axis, bool packed) {
    const std::optional<std::string> text = folded(raw);
    if (!text) return std::nullopt;
    std::smatch m;
    if (!std::regex_match(*text, m, re().outer)) return std::nullopt;
    const auto letter_sign = [axis](const std::string& w) {
        const std::string l = w == "\xE5\x8C\x97\xE7\xB7\xAF"   ? "N"
                              : w == "\xE5\x8D\x97\xE7\xB7\xAF" ? "S"
                              : w == "\xE6\x9D\xB1\xE7\xB5\x8C" ? "E"
                              : w == "\xE8\xA5\xBF\xE7\xB5\x8C" ? "W"
                                                                : w;
        const int lat = l == "N" ? 1 : l == "S" ? -1 : 0;
        const int lon = l == "E" ? 1 : l == "W" ? -1 : 0;
        return axis == 0 ? lat : axis == 1 ? lon : lat + lon;
    };
    std::optional<double> v;
    int sign = 1;
    if (m[1].matched) {
        sign = letter_sign(m[1]);
        v = body(m[2], packed, false);
    } else if (m[4].matched) {
        sign = letter_sign(m[4]);
        v = body(m[3], packed, true);
    } else {
        sign = m[5].str() == "-" ? -1 : 1;
        v = body(m[6], packed, false);
    }
    if (sign == 0 || !v || !std::isfinite(*v)) return std::nullopt;
    return sign * *v;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1 || size > 200) return 0; // the regular expressions recurse per character
    const int axis = (data[0] & 4) != 0 ? 2 : (data[0] & 1) != 0 ? 1 : 0;
    const bool packed = (data[0] & 2) != 0;
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    double v = 0;
    const gx::angle_axis ax = axis == 2   ? gx::angle_axis::any
                              : axis == 1 ? gx::angle_axis::longitude
                                          : gx::angle_axis::latitude;
    const gx::text_status st = gx::parse_angle(text, ax, packed, v);
    const std::optional<double> ref =
        text.find('\0') == std::string::npos ? reference(text, axis, packed) : std::nullopt;
    const bool ok = st == gx::text_status::ok;
    if (ok != ref.has_value() ||
        (ok && std::bit_cast<std::uint64_t>(v) != std::bit_cast<std::uint64_t>(*ref))) {
        std::fprintf(stderr, "'%s' (%s%s): status %d value %.17g; reference %s %.17g\n",
                     text.c_str(),
                     axis == 2   ? "any"
                     : axis == 1 ? "longitude"
                                 : "latitude",
                     packed ? ", packed" : "", static_cast<int>(st), v, ref ? "accepts" : "rejects",
                     ref ? *ref : 0.0);
        std::abort();
    }
    return 0;
}
