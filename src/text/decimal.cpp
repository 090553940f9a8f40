#include "text/decimal.h"

#include "text/unicode.h"

#include <fast_float/fast_float.h>

#include <cmath>
#include <system_error>

namespace gx::text {

unsigned digits::reader::next() {
    const auto b = static_cast<unsigned char>(text_[i_]);
    if (b < 0x80) {
        ++i_;
        return static_cast<unsigned>(b - '0');
    }
    // Full-width digits are EF BC 90 to EF BC 99.
    const auto last = static_cast<unsigned char>(text_[i_ + 2]);
    i_ += 3;
    return static_cast<unsigned>(last - 0x90);
}

digits digits::first(std::size_t n) const {
    std::size_t i = begin_;
    for (std::size_t k = 0; k < n; ++k)
        i += static_cast<unsigned char>(text_[i]) < 0x80 ? 1u : 3u;
    return digits(text_, begin_, i, n);
}

digits digits::after(std::size_t n) const {
    const digits head = first(n);
    return digits(text_, head.end_, end_, count_ - n);
}

digits digits_at(std::string_view text, std::size_t i) {
    std::size_t end = i, count = 0;
    while (end < text.size()) {
        const code_point c = folded_at(text, end);
        if (!is_digit(c.c)) break;
        end += c.size;
        ++count;
    }
    return digits(text, i, end, count);
}

unsigned capped_value(const digits& d, unsigned cap) {
    unsigned v = 0;
    for (auto r = d.read(); !r.done();) {
        const unsigned next = v * 10 + r.next();
        v = next < cap ? next : cap;
    }
    return v;
}

bool decimal_builder::push_slow(unsigned digit) {
    if (full()) {
        if (digit != 0) sticky_ = true;
        return false;
    }
    if (kept_ == 0 && digit == 0) {
        --exponent_;
        if (exponent_ < -100000) tiny_ = true;
        return !tiny_;
    }
    text_[2 + kept_++] = static_cast<char>('0' + digit);
    return kept_ < max_kept;
}

text_status decimal_builder::value(std::int64_t extra_exponent, double& v) {
    if (kept_ == 0) {
        v = 0.0; // zero, or below the smallest double by far
        return text_status::ok;
    }
    // "0.DIGITS[1]e<exponent>", the exponent kept within what decides
    // between zero, a double and infinity.
    constexpr std::int64_t bound = 100000000;
    std::int64_t e = exponent_;
    e = e > bound ? bound : e < -bound ? -bound : e;
    extra_exponent = extra_exponent > bound    ? bound
                     : extra_exponent < -bound ? -bound
                                               : extra_exponent;
    e += extra_exponent;
    char* p = text_ + 2 + kept_;
    if (sticky_) *p++ = '1';
    *p++ = 'e';
    if (e < 0) {
        *p++ = '-';
        e = -e;
    }
    char tmp[24];
    int n = 0;
    do {
        tmp[n++] = static_cast<char>('0' + e % 10);
        e /= 10;
    } while (e != 0);
    while (n > 0)
        *p++ = tmp[--n];
    const auto r = fast_float::from_chars(text_, p, v);
    if (r.ec != std::errc() || !std::isfinite(v)) return text_status::not_finite;
    return text_status::ok;
}

namespace {

bool ascii_ieq(std::string_view text, std::size_t i, std::string_view word) {
    if (text.size() - i < word.size()) return false;
    for (std::size_t k = 0; k < word.size(); ++k) {
        char c = text[i + k];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != word[k]) return false;
    }
    return true;
}

// nan, nan(chars), inf or infinity at byte i, to the end of the text, as the
// C library writes them (ASCII only: a full-width nan is not one).
bool nan_or_inf(std::string_view text, std::size_t i) {
    if (ascii_ieq(text, i, "nan")) {
        i += 3;
        if (i == text.size()) return true;
        if (text[i] != '(' || text.back() != ')') return false;
        for (std::size_t k = i + 1; k + 1 < text.size(); ++k) {
            const char c = text[k];
            if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                  c == '_'))
                return false;
        }
        return true;
    }
    if (ascii_ieq(text, i, "infinity")) return i + 8 == text.size();
    return ascii_ieq(text, i, "inf") && i + 3 == text.size();
}

// Feeds d's digits to b while it takes them (more); after that a digit other
// than 0 only marks the value as lying above the digits taken.
void feed(decimal_builder& b, const digits& d, bool& more) {
    for (auto r = d.read(); !r.done();) {
        const unsigned digit = r.next();
        if (more) {
            more = b.push(digit);
        } else if (digit != 0) {
            b.sticky();
            return;
        }
    }
}

} // namespace

text_status read_decimal(std::string_view text, bool sign_allowed, double& v) {
    std::size_t i = 0;
    bool negative = false;
    if (sign_allowed && i < text.size()) {
        const code_point c = folded_at(text, i);
        if (c.c == U'+' || c.c == U'-') {
            negative = c.c == U'-';
            i += c.size;
        }
    }
    if (nan_or_inf(text, i)) return text_status::not_finite;
    const digits whole = digits_at(text, i);
    i = whole.end();
    digits fraction;
    if (i < text.size()) {
        const code_point point = folded_at(text, i);
        if (point.c == U'.') {
            fraction = digits_at(text, i + point.size);
            i = fraction.end();
        }
    }
    if (whole.empty() && fraction.empty()) return text_status::not_a_number;
    std::int64_t exponent = 0;
    if (i < text.size()) {
        const code_point e = folded_at(text, i);
        if (e.c != U'e' && e.c != U'E') return text_status::not_a_number;
        i += e.size;
        bool negative_exponent = false;
        if (i < text.size()) {
            const code_point s = folded_at(text, i);
            if (s.c == U'+' || s.c == U'-') {
                negative_exponent = s.c == U'-';
                i += s.size;
            }
        }
        const digits ed = digits_at(text, i);
        if (ed.empty() || ed.end() != text.size()) return text_status::not_a_number;
        for (auto r = ed.read(); !r.done();) {
            exponent = exponent * 10 + r.next();
            if (exponent > 1000000000) exponent = 1000000000; // beyond any double either way
        }
        if (negative_exponent) exponent = -exponent;
    }
    decimal_builder b(static_cast<std::int64_t>(whole.count()));
    bool more = true;
    const digits* parts[] = {&whole, &fraction};
    for (const digits* d : parts)
        feed(b, *d, more);
    const text_status s = b.value(exponent, v);
    if (negative) v = -v;
    return s;
}

namespace {

// nearest_sexagesimal with the divisor known to the compiler (a
// multiplication rather than a division for each digit).
template <unsigned den>
text_status nearest_by(const digits& deg, unsigned whole, const digits& fraction, double& v) {
    // deg.quotient, the quotient of (whole + 0.fraction) / den written out
    // digit by digit until it ends or no further digit matters.
    decimal_builder b(static_cast<std::int64_t>(deg.count()));
    bool more = true;
    feed(b, deg, more);
    // The exact value has the denominator den * 10^k, k the digits of the
    // fraction. Unless it is a boundary between two doubles (odd / 2^s), it
    // lies at least 1 / (den * 10^k * 2^s) from every boundary, and for the
    // doubles it can round to, s < 66 + 3.33 k (it is at least 1 / (den *
    // 10^k) when not 0): its first 2k + 30 decimals, with a sticky digit for
    // the rest, lie on the same side of every boundary. So the quotient stops
    // there, or where the builder has its digits, whichever comes first.
    const std::size_t decimals = 2 * fraction.count() + 30;
    unsigned rem = whole; // below den
    auto f = fraction.read();
    if (more) {
        for (std::size_t i = 0; i < decimals && (rem != 0 || !f.done()); ++i) {
            rem = rem * 10 + (f.done() ? 0 : f.next());
            const unsigned q = rem / den;
            rem -= q * den;
            if (!b.push(q)) break;
        }
    }
    // Whatever is left is above zero unless it is all zeros.
    bool left = rem != 0;
    while (!left && !f.done())
        left = f.next() != 0;
    if (left) b.sticky();
    return b.value(0, v);
}

} // namespace

text_status nearest_sexagesimal(const digits& deg, unsigned whole, const digits& fraction,
                                unsigned den, double& v) {
    return den == 60 ? nearest_by<60>(deg, whole, fraction, v)
                     : nearest_by<3600>(deg, whole, fraction, v);
}

} // namespace gx::text
