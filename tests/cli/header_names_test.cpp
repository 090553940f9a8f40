// Column names in English and Japanese, and zones as tables write them.
#include "header_names.h"
#include "zones.h"

#include <gtest/gtest.h>

namespace {

using namespace gexo_cli;

TEST(HeaderNames, RolesInEnglishAndJapanese) {
    const struct {
        const char* name;
        column_role role;
    } cases[] = {
        {"lat", column_role::latitude},
        {"Latitude", column_role::latitude},
        {"緯度", column_role::latitude},
        {" 緯度（度） ", column_role::latitude},
        {"緯度(deg)", column_role::latitude},
        {"φ", column_role::latitude},
        {"LON", column_role::longitude},
        {"経度", column_role::longitude},
        {"経度[度]", column_role::longitude},
        {"λ", column_role::longitude},
        {"X", column_role::northing},
        {"Ｘ", column_role::northing}, // full-width
        {"X座標", column_role::northing},
        {"Ｘ座標（ｍ）", column_role::northing},
        {"X 座標", column_role::northing},
        {"X_north", column_role::northing},
        {"northing", column_role::northing},
        {"Y", column_role::easting},
        {"Y座標", column_role::easting},
        {"y_east", column_role::easting},
        {"Easting", column_role::easting},
        {"系", column_role::zone},
        {"系番号", column_role::zone},
        {"座標系", column_role::zone},
        {"Zone", column_role::zone},
        {"点名", column_role::none},
        {"標高", column_role::none},
        {"", column_role::none},
        {"()", column_role::none},
        {"x2", column_role::none},
        {"latitude2", column_role::none},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(role_of(c.name), c.role) << c.name;
    }
}

TEST(HeaderNames, SameNameOnceNormalized) {
    EXPECT_TRUE(same_name("緯度", " 緯度 "));
    EXPECT_TRUE(same_name("Ｘ座標", "x座標"));
    EXPECT_TRUE(same_name("Point_Name", "point name"));
    EXPECT_TRUE(same_name("標高(m)", "標高"));
    EXPECT_FALSE(same_name("緯度", "経度"));
    EXPECT_EQ(normalized_name("Ｘ座標（ｍ）"), "x座標");
    EXPECT_EQ(normalized_name("(m)"), "(m)");
}

TEST(Zones, AsTablesWriteThem) {
    const struct {
        const char* text;
        int zone;
    } cases[] = {
        {"9", 9},     {"09", 9},   {" 9 ", 9},  {"IX", 9},    {"ix", 9},        {"９", 9},
        {"Ⅸ", 9},     {"ⅸ", 9},    {"ⅩⅢ", 13},  {"Ⅻ", 12},    {"XIX", 19},      {"19", 19},
        {"第9系", 9}, {"9系", 9},  {"IX系", 9}, {"第Ⅸ系", 9}, {"第１３系", 13}, {"1", 1},
        {"", 0},      {"0", 0},    {"20", 0},   {"XX", 0},    {"系", 0},        {"第系", 0},
        {"9 系", 0},  {"IIII", 0}, {"-9", 0},   {"9.0", 0},   {"ⅩⅩ", 0},        {"a9", 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parse_zone_text(c.text), c.zone) << c.text;
    }
    EXPECT_EQ(roman_zone(13), "XIII");
    EXPECT_EQ(roman_zone(0), "");
}

} // namespace
