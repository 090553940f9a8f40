// Zones given per row: the zone text as spreadsheets write it.
#pragma once

#include <string_view>

namespace gexo_cli {

// A zone as a cell of a table may give it: "9", "09", "IX", "ix", full-width
// digits ("９"), the Roman numeral characters ("Ⅸ", "ⅩⅢ"), with 第 before
// or 系 after ("第9系", "IX系", "第Ⅸ系"); 0 when it is none of these.
int parse_zone_text(std::string_view text);

// Roman numeral of a zone (1 to 19), "I" to "XIX".
std::string_view roman_zone(int zone);

} // namespace gexo_cli
