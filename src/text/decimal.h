// Decimal digits of any length to the nearest double, with one rounding and
// no allocation: the digits that decide the rounding are kept, the rest
// folded into one sticky digit.
#pragma once

#include "gexo/text.hpp"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace gx::text {

// A run of decimal digits of a text, ASCII or full-width (３６).
class digits {
  public:
    digits() = default;
    digits(std::string_view text, std::size_t begin, std::size_t end, std::size_t count)
        : text_(text), begin_(begin), end_(end), count_(count) {}

    std::size_t count() const { return count_; }
    bool empty() const { return count_ == 0; }
    std::size_t begin() const { return begin_; }
    std::size_t end() const { return end_; }

    // The digit values in order: next() while not done().
    class reader {
      public:
        explicit reader(const digits& d) : text_(d.text_), i_(d.begin_), end_(d.end_) {}
        bool done() const { return i_ >= end_; }
        unsigned next(); // 0 to 9

      private:
        std::string_view text_;
        std::size_t i_, end_;
    };
    reader read() const { return reader(*this); }

    // The first n digits, and the digits after them (n <= count()).
    digits first(std::size_t n) const;
    digits after(std::size_t n) const;

  private:
    std::string_view text_;
    std::size_t begin_ = 0, end_ = 0, count_ = 0;
};

// The run of digits that starts at byte i of a (valid UTF-8) text.
digits digits_at(std::string_view text, std::size_t i);

// The value of digits, or `cap` when it is larger (any length reads).
unsigned capped_value(const digits& d, unsigned cap);

// 0.d1 d2 d3 ... times 10^exponent, digits given one by one, to the nearest
// double. Leading zeros are dropped; of the rest the first 780 are kept (a
// boundary between two doubles, or half an ulp past the largest, has at most
// 768 significant digits, so no boundary lies strictly between a value and
// its first 770 digits): later digits only tell, through one sticky digit 1,
// that the value lies above those kept.
class decimal_builder {
  public:
    explicit decimal_builder(std::int64_t exponent) : exponent_(exponent) {
        text_[0] = '0';
        text_[1] = '.';
    }

    // The next digit; false when no further digit can change the result
    // (the caller then calls sticky() if a nonzero digit follows).
    bool push(unsigned digit) {
        if (kept_ != 0 && kept_ < max_kept) {
            text_[2 + kept_++] = static_cast<char>('0' + digit);
            return kept_ < max_kept;
        }
        return push_slow(digit);
    }
    void sticky() { sticky_ = true; }
    bool full() const { return kept_ == max_kept || tiny_; }

    // The nearest double to the value times 10^extra_exponent: ok, or
    // not_finite beyond the doubles.
    text_status value(std::int64_t extra_exponent, double& v);

  private:
    bool push_slow(unsigned digit);

    static constexpr std::size_t max_kept = 780;
    // "0.", the digits kept, then room for a sticky digit and an exponent.
    char text_[2 + max_kept + 32];
    std::size_t kept_ = 0;
    std::int64_t exponent_;
    bool sticky_ = false;
    bool tiny_ = false; // below 10^-100000 before any nonzero digit: zero
};

// The decimal number that is exactly `text` (valid UTF-8, folded as the
// grammar reads it): [sign] (digits [. digits] | . digits) [(e|E) [sign]
// digits], or nan and inf as the C library writes them (not_finite).
text_status read_decimal(std::string_view text, bool sign_allowed, double& v);

// The double nearest to deg + (whole + 0.fraction) / den, for whole below den
// (den 60 or 3600).
text_status nearest_sexagesimal(const digits& deg, unsigned whole, const digits& fraction,
                                unsigned den, double& v);

} // namespace gx::text
