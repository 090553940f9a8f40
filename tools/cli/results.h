// The result columns: what the command appends to every row, as one table
// (results.cpp). A column names the quantity it shows, how it is printed and
// when it is shown; the converter computes what the shown columns need and
// prints them in the table's order.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace gexo_cli {

struct settings;

// What is known of every converted row: two quantities read, the others
// computed from them.
enum class quantity : std::uint8_t { lat, lon, x, y, convergence, scale };
inline constexpr std::size_t quantity_count = 6;

// How a column is printed: fixed decimals (--decimals plus the column's
// own), or for an angle in the form --angles asks for.
enum class column_kind : std::uint8_t { metres, angle, number };

struct result_column {
    std::string_view name; // in the header line
    quantity source;
    double (*value)(double);        // the printed value, of the quantity's
    int decimals;                   // more than --decimals (metres)
    column_kind kind;               // how it is printed
    bool (*shown)(const settings&); // whether a run appends it
};

// Every column the command can append, in output order.
std::span<const result_column> result_columns();

// The columns a run appends, in output order.
std::vector<result_column> shown_columns(const settings& s);

// Their names, in output order.
std::vector<std::string> result_names(const settings& s);

// Which quantities the shown columns need.
std::array<bool, quantity_count> needed_quantities(const settings& s);

} // namespace gexo_cli
