// Column names in English and Japanese.
#include "header_names.h"

#include <gtest/gtest.h>

namespace {

using namespace gexo_cli;

// Each case passes one header text through role_of, and the message after the check names the text
// that failed. The cases show that the following are all ignored when matching: surrounding
// blanks, full-width letters, a space before 座標, and a unit in round, full-width or square
// brackets. A trailing digit ("x2", "latitude2"), an empty text, a bare "()" or an unrelated name
// ("点名", "標高") gives column_role::none.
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

// Two names count as the same once each has gone through normalized_name. That folds case and full
// width, trims blanks, treats "_" and " " alike, and drops a trailing bracketed unit. A text that
// is only a bracketed unit, such as "(m)", stays as it is.
TEST(HeaderNames, SameNameOnceNormalized) {
    EXPECT_TRUE(same_name("緯度", " 緯度 "));
    EXPECT_TRUE(same_name("Ｘ座標", "x座標"));
    EXPECT_TRUE(same_name("Point_Name", "point name"));
    EXPECT_TRUE(same_name("標高(m)", "標高"));
    EXPECT_FALSE(same_name("緯度", "経度"));
    EXPECT_EQ(normalized_name("Ｘ座標（ｍ）"), "x座標");
    EXPECT_EQ(normalized_name("(m)"), "(m)");
}

} // namespace
