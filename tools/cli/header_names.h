// The names that headers give their columns, in English and in Japanese,
// as surveyors' and GIS files write them.
#pragma once

#include <string>
#include <string_view>

namespace gexo_cli {

// What a column holds.
enum class column_role { none, latitude, longitude, northing, easting, zone };

// A header name reduced to compare names as people mean them: blanks (also
// the ideographic space), underscores and a trailing unit in brackets
// ("(m)", "（度）", "[deg]") removed, full-width letters and digits made
// ASCII, ASCII letters made lower case. "Ｘ座標（m）" becomes "x座標".
std::string normalized_name(std::string_view name);

// The role that a header name says its column has, from a list of the names
// in use: latitude ("lat", "latitude", "緯度", "B", "φ", ...), longitude
// ("lon", "lng", "longitude", "経度", "L", "λ", ...), X the northing ("X",
// "X座標", "northing", "N", "X_north", ...), Y the easting ("Y", "Y座標",
// "easting", "E", "Y_east", ...) and the zone ("zone", "系", "系番号",
// "座標系", ...). The name is compared in its normalized form.
column_role role_of(std::string_view name);

// True when two names are the same once normalized (for --columns NAME).
bool same_name(std::string_view a, std::string_view b);

} // namespace gexo_cli
