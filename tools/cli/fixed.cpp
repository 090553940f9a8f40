#include "fixed.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>

namespace gexo_cli {

namespace {

__extension__ typedef unsigned __int128 u128;

constexpr std::uint64_t pow10[20] = {1,
                                     10,
                                     100,
                                     1000,
                                     10000,
                                     100000,
                                     1000000,
                                     10000000,
                                     100000000,
                                     1000000000,
                                     10000000000,
                                     100000000000,
                                     1000000000000,
                                     10000000000000,
                                     100000000000000,
                                     1000000000000000,
                                     10000000000000000,
                                     100000000000000000,
                                     1000000000000000000,
                                     10000000000000000000u};

// The 8 digits of v < 10^8 as ASCII in one word, the first digit in the
// lowest byte (the order of memory on this little-endian machine): v split
// into two 4-digit lanes, each of them into two 2-digit lanes, each of those
// into two digits, all lanes at once. The quotients by 100 and by 10 come
// from multiplications that are exact in these ranges (L * 10486 >> 20 is
// L / 100 for L < 10^4, M * 103 >> 10 is M / 10 for M < 100).
std::uint64_t eight_chars(std::uint32_t v) {
    std::uint64_t x = (v / 10000) | (static_cast<std::uint64_t>(v % 10000) << 32);
    std::uint64_t y = ((x * 10486) >> 20) & 0x0000007F0000007F;
    x = y | ((x - y * 100) << 16);
    y = ((x * 103) >> 10) & 0x000F000F000F000F;
    x = y | ((x - y * 10) << 8);
    return x | 0x3030303030303030;
}

// Number of decimal digits of v (1 for 0).
int digit_count(std::uint64_t v) {
    const int bits = 64 - std::countl_zero(v | 1);
    const int guess = (bits * 1233) >> 12; // bits * log10(2): the count or one less
    return std::max(1, guess + (v >= pow10[guess] ? 1 : 0));
}

char* slow(char* p, double v, int decimals) {
    return std::to_chars(p, p + fixed_max_chars, v, std::chars_format::fixed, decimals).ptr;
}

} // namespace

char* write_fixed(char* p, double v, int decimals) {
    if (decimals < 0 || decimals > 15) return slow(p, v, decimals);
    const auto bits = std::bit_cast<std::uint64_t>(v);
    const bool negative = (bits >> 63) != 0;
    const auto biased = static_cast<int>((bits >> 52) & 0x7FF);
    std::uint64_t m = bits & ((std::uint64_t{1} << 52) - 1);
    if (biased == 0x7FF) return slow(p, v, decimals);
    int e = -1074;
    if (biased != 0) {
        m |= std::uint64_t{1} << 52;
        e = biased - 1075;
    }
    // v = m * 2^e exactly; q = v * 10^decimals rounded to an integer, ties to
    // even, from scaled = m * 10^decimals (below 2^103) and the bits that the
    // shift by -e drops.
    const u128 scaled = static_cast<u128>(m) * pow10[decimals];
    u128 q;
    if (e >= 0) {
        if (e > 63 || (scaled >> (64 - e)) != 0) return slow(p, v, decimals);
        q = scaled << e;
    } else if (-e >= 128) {
        q = 0; // below 2^103 * 2^-128: less than a half
    } else {
        const int s = -e;
        q = scaled >> s;
        const u128 rest = scaled - (q << s);
        const u128 half = static_cast<u128>(1) << (s - 1);
        // Branch-free: the direction of rounding is as good as random.
        q += static_cast<unsigned>(rest > half) |
             (static_cast<unsigned>(rest == half) & static_cast<unsigned>(q & 1));
    }
    if (q >= pow10[16]) return slow(p, v, decimals);

    // The 16 digits of q in one 128-bit word, shifted so that it starts with
    // the first digit to print (at least one before the point); then the
    // point put in front of the last `decimals` of them. The stores have a
    // fixed length of 16 bytes: what they write beyond the number is
    // overwritten or ignored.
    const auto n = static_cast<std::uint64_t>(q);
    u128 digits = eight_chars(static_cast<std::uint32_t>(n / 100000000)) |
                  static_cast<u128>(eight_chars(static_cast<std::uint32_t>(n % 100000000))) << 64;
    const int width = std::max(digit_count(n), decimals + 1); // at most 16
    digits >>= 8 * (16 - width);
    *p = '-';
    p += negative ? 1 : 0;
    const int whole = width - decimals;
    std::memcpy(p, &digits, 16);
    p += whole;
    if (decimals == 0) return p;
    *p = '.';
    const u128 fraction = digits >> (8 * whole); // whole < 16 here
    std::memcpy(p + 1, &fraction, 16);
    return p + 1 + decimals;
}

} // namespace gexo_cli
