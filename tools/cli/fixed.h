// Numbers in fixed notation, printed fast and exactly.
#pragma once

namespace gexo_cli {

// Room that write_fixed needs after p: any double with up to 17 decimals.
inline constexpr int fixed_max_chars = 330;

// Writes v with `decimals` digits after the point (0 to 17) and returns the
// end: the very text of printf("%.*f", decimals, v), that is, the exact binary
// value of v rounded once to the nearest multiple of 10^-decimals, ties to
// even. Values below 10^16 once scaled (below 10^12 with 4 decimals), with up
// to 15 decimals, take an integer path; others, and infinities and NaNs, are
// left to std::to_chars. p must have room for fixed_max_chars characters: the
// integer path writes a few bytes beyond the end it returns.
char* write_fixed(char* p, double v, int decimals);

} // namespace gexo_cli
