#include "results.h"

#include "convert.h"

namespace gexo_cli {

namespace {

// When a column is shown.
bool forward(const settings& s) {
    return s.dir == direction::forward;
}
bool forward_ne(const settings& s) {
    return forward(s) && !s.en_order;
}
bool forward_en(const settings& s) {
    return forward(s) && s.en_order;
}
bool inverse(const settings& s) {
    return s.dir == direction::inverse;
}
bool inverse_ne(const settings& s) {
    return inverse(s) && !s.en_order;
}
bool inverse_en(const settings& s) {
    return inverse(s) && s.en_order;
}
bool convergence_geodetic(const settings& s) {
    return s.convergence && !s.survey_convergence;
}
bool convergence_survey(const settings& s) {
    return s.convergence && s.survey_convergence;
}
bool scale_asked(const settings& s) {
    return s.scale;
}

// The value printed of a quantity.
double as_is(double v) {
    return v;
}
double negated(double v) {
    return -v;
}

using enum quantity;
using enum column_kind;

// The northing and the latitude come first, unless --en puts the easting and
// the longitude before them (the GIS order): those rows stand twice, once
// for each order.
// clang-format off
constexpr result_column table[] = {
    // name                         source       value    decimals kind    shown
    {"X_north",                     x,           as_is,   0,       metres, forward_ne},
    {"Y_east",                      y,           as_is,   0,       metres, forward},
    {"X_north",                     x,           as_is,   0,       metres, forward_en},
    {"lat",                         lat,         as_is,   5,       angle,  inverse_ne},
    {"lon",                         lon,         as_is,   5,       angle,  inverse},
    {"lat",                         lat,         as_is,   5,       angle,  inverse_en},
    {"convergence_grid_from_true",  convergence, as_is,   5,       angle,  convergence_geodetic},
    {"convergence_true_from_grid",  convergence, negated, 5,       angle,  convergence_survey},
    {"scale",                       scale,       as_is,   5,       number, scale_asked},
};
// clang-format on

} // namespace

std::span<const result_column> result_columns() {
    return table;
}

std::vector<result_column> shown_columns(const settings& s) {
    std::vector<result_column> out;
    for (const result_column& c : table) {
        if (c.shown(s)) out.push_back(c);
    }
    return out;
}

std::vector<std::string> result_names(const settings& s) {
    std::vector<std::string> names;
    for (const result_column& c : shown_columns(s))
        names.emplace_back(c.name);
    return names;
}

std::array<bool, quantity_count> needed_quantities(const settings& s) {
    std::array<bool, quantity_count> needed{};
    for (const result_column& c : shown_columns(s))
        needed[static_cast<std::size_t>(c.source)] = true;
    return needed;
}

} // namespace gexo_cli
