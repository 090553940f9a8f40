// The result columns: which a run appends, in which order, and how each is
// printed. A new column is a row of the table in results.cpp and rows here.
#include "convert.h"
#include "results.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

using namespace gexo_cli;

// One row of the options table holds the direction, the flags for east-north order, convergence,
// the convergence's survey sign and scale, and the column names a run must append. It also holds
// the line printed for Tsukuba's point.
struct options_case {
    direction dir;
    bool en, convergence, survey, scale;
    std::vector<std::string> names;
    std::string printed; // the results of Tsukuba's point (forward) or its X and Y (inverse)
};

// Only these five flags come from the case; the test loop sets the zone and only_results on the
// copy afterwards.
settings settings_of(const options_case& c) {
    settings s;
    s.dir = c.dir;
    s.en_order = c.en;
    s.convergence = c.convergence;
    s.survey_convergence = c.survey;
    s.scale = c.scale;
    return s;
}

constexpr auto fwd = direction::forward;
constexpr auto inv = direction::inverse;

TEST(Results, ColumnsAppendedInOrder) {
    // The en flag swaps the first two columns. The survey flag alone adds no column: it only turns
    // the convergence column into convergence_true_from_grid, with the sign flipped (0.149977464
    // becomes -0.149977464). Scale always comes last.
    const options_case cases[] = {
        {fwd, false, false, false, false, {"X_north", "Y_east"}, "11543.6883 22916.2436"},
        {fwd, true, false, false, false, {"Y_east", "X_north"}, "22916.2436 11543.6883"},
        {inv, false, false, false, false, {"lat", "lon"}, "36.103774791 140.087855042"},
        {inv, true, false, false, false, {"lon", "lat"}, "140.087855042 36.103774791"},
        {fwd,
         false,
         true,
         false,
         false,
         {"X_north", "Y_east", "convergence_grid_from_true"},
         "11543.6883 22916.2436 0.149977464"},
        {fwd,
         false,
         true,
         true,
         false,
         {"X_north", "Y_east", "convergence_true_from_grid"},
         "11543.6883 22916.2436 -0.149977464"},
        {fwd, false, false, true, false, {"X_north", "Y_east"}, "11543.6883 22916.2436"},
        {fwd,
         false,
         false,
         false,
         true,
         {"X_north", "Y_east", "scale"},
         "11543.6883 22916.2436 0.999906469"},
        {inv,
         true,
         true,
         false,
         true,
         {"lon", "lat", "convergence_grid_from_true", "scale"},
         "140.087855042 36.103774791 0.149977465 0.999906469"},
        {inv,
         false,
         true,
         true,
         true,
         {"lat", "lon", "convergence_true_from_grid", "scale"},
         "36.103774791 140.087855042 -0.149977465 0.999906469"},
    };
    for (const options_case& c : cases) {
        settings s = settings_of(c);
        EXPECT_EQ(result_names(s), c.names) << c.printed;
        EXPECT_EQ(shown_columns(s).size(), c.names.size()) << c.printed;
        // Zone 9 is the zone of the test point. With only_results set, the output line holds the
        // result columns alone, so it can be compared whole with the expected text.
        s.zone = 9;
        s.only_results = true;
        converter conv(s, gx::datum::grs80);
        block_result out;
        // Forward input is latitude and longitude in degrees. Inverse input is X and Y in metres,
        // the forward results rounded to 4 decimals, which is why the inverse lines end in ...042
        // and ...791.
        conv.run(c.dir == fwd ? "36.103774791666666 140.08785504166664\n"
                              : "11543.6883 22916.2436\n",
                 out);
        EXPECT_EQ(out.text, c.printed + "\n") << c.printed;
        // A bad row keeps the place of every column.
        std::string nans = "nan";
        for (std::size_t i = 1; i < c.names.size(); ++i)
            nans += " nan";
        // "x y" does not parse as numbers, so the row is bad. Each column still prints "nan",
        // joined by single spaces, so four names give "nan nan nan nan".
        conv.run("x y\n", out);
        EXPECT_EQ(out.text, nans + "\n") << c.printed;
    }
}

// How each column is printed: its quantity, the value printed of it (here:
// that of 2), decimals beyond --decimals and kind.
TEST(Results, EachColumnsSourceAndForm) {
    // One row per expected column: its name, the quantity it reads, what value() prints for 2, the
    // decimals it adds beyond --decimals, and its kind.
    const struct {
        const char* name;
        quantity source;
        double printed_of_two;
        int decimals;
        column_kind kind;
    } expected[] = {
        {"X_north", quantity::x, 2, 0, column_kind::metres},
        {"Y_east", quantity::y, 2, 0, column_kind::metres},
        {"lat", quantity::lat, 2, 5, column_kind::angle},
        {"lon", quantity::lon, 2, 5, column_kind::angle},
        {"convergence_grid_from_true", quantity::convergence, 2, 5, column_kind::angle},
        {"convergence_true_from_grid", quantity::convergence, -2, 5, column_kind::angle},
        {"scale", quantity::scale, 2, 5, column_kind::number},
    };
    std::set<std::string> named;
    // A column with no row here fails `found`, and a row here with no column makes the set of
    // names smaller than the table. Together the two checks make both lists name the same columns.
    for (const result_column& c : result_columns()) {
        named.emplace(c.name);
        bool found = false;
        for (const auto& e : expected) {
            if (c.name != e.name) continue;
            found = true;
            EXPECT_EQ(c.source, e.source) << e.name;
            // value turns the computed quantity into the printed one. It is the identity for most
            // columns and a negation for convergence_true_from_grid, so 2 prints as -2.
            EXPECT_EQ(c.value(2.0), e.printed_of_two) << e.name;
            EXPECT_EQ(c.decimals, e.decimals) << e.name;
            EXPECT_EQ(c.kind, e.kind) << e.name;
        }
        EXPECT_TRUE(found) << c.name << " has no row here";
    }
    EXPECT_EQ(named.size(), std::size(expected));
}

// The quantities the converter computes: those of the columns shown.
TEST(Results, NeededQuantities) {
    // An inverse run shows lat and lon, and scale adds the scale quantity. Convergence stays off,
    // and x is not needed because no X column is shown. The result is indexed by the quantity's
    // enum value.
    settings s;
    s.dir = direction::inverse;
    s.scale = true;
    const auto needed = needed_quantities(s);
    EXPECT_TRUE(needed[static_cast<std::size_t>(quantity::lat)]);
    EXPECT_TRUE(needed[static_cast<std::size_t>(quantity::lon)]);
    EXPECT_TRUE(needed[static_cast<std::size_t>(quantity::scale)]);
    EXPECT_FALSE(needed[static_cast<std::size_t>(quantity::convergence)]);
    EXPECT_FALSE(needed[static_cast<std::size_t>(quantity::x)]);
}

} // namespace
