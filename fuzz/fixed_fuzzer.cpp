// Fixed decimals: write_fixed against snprintf("%.*f"), for any double and
// 0 to 17 decimals.
#include "fixed.h"

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Eight bytes give the double's bits and the ninth gives the number of decimals.
    if (size < 9) return 0;
    std::uint64_t bits = 0;
    std::memcpy(&bits, data, 8);
    const double v = std::bit_cast<double>(bits);
    // NaN is skipped, so only finite values and infinities are compared.
    if (std::isnan(v)) return 0;
    // The modulo keeps the count within 0 to 17: a byte of 200 gives 200 % 18 = 2 decimals.
    const int decimals = data[8] % 18;
    std::vector<char> ours(gexo_cli::fixed_max_chars + 16);
    const char* end = gexo_cli::write_fixed(ours.data(), v, decimals);
    std::vector<char> ref(gexo_cli::fixed_max_chars + 16);
    const int n = std::snprintf(ref.data(), ref.size(), "%.*f", decimals, v);
    // A pass needs write_fixed's end pointer to span exactly the n characters snprintf wrote, with
    // those bytes identical; a negative n from snprintf also fails.
    if (n < 0 || end - ours.data() != n ||
        std::memcmp(ours.data(), ref.data(), static_cast<std::size_t>(n)) != 0) {
        std::fprintf(stderr, "%.17g with %d decimals: '%.*s', printf '%s'\n", v, decimals,
                     static_cast<int>(end - ours.data()), ours.data(), ref.data());
        std::abort();
    }
    return 0;
}
