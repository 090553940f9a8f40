// The version resource of the DLLs and of gexo.exe, read back from the files:
// the release number of VERSION, in the fixed part and in the texts that
// Windows shows in a file's properties.
#include "pe_image.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <ostream>
#include <string>

namespace {

using gx::wintest::pe_image;
using gx::wintest::pe_version_info;

// One image under test: `label` names its test instance, and `file_name` is what its
// OriginalFilename text must read.
struct image_case {
    const char* label;
    const char* path;
    const char* file_name;
    std::uint32_t file_type; // VFT_APP 1, VFT_DLL 2
};

// Lets gtest print a test parameter by its label instead of as raw bytes.
void PrintTo(const image_case& c, std::ostream* os) {
    *os << c.label;
}

class VersionResource : public testing::TestWithParam<image_case> {};

// Reads GEXO_VERSION digit by digit into four numbers; absent parts stay 0. For example, "1.2.30"
// gives {1, 2, 30, 0}, since '3' then '0' make 0*10+3 = 3, then 3*10+0 = 30. A fifth part makes
// at() throw std::out_of_range.
std::array<std::uint16_t, 4> release_number() {
    std::array<std::uint16_t, 4> v{};
    std::size_t i = 0;
    for (const char c : std::string(GEXO_VERSION)) {
        if (c == '.') {
            ++i;
        } else {
            v.at(i) = static_cast<std::uint16_t>(v.at(i) * 10 + (c - '0'));
        }
    }
    return v;
}

// strings.at throws when a text is absent, and gtest reports that as a failure of this test.
TEST_P(VersionResource, CarriesTheReleaseNumber) {
    const auto info = pe_image::load(GetParam().path).version_info();
    ASSERT_TRUE(info.has_value()) << "no version resource";
    EXPECT_EQ(info->file_version, release_number());
    EXPECT_EQ(info->product_version, release_number());
    EXPECT_EQ(info->file_type, GetParam().file_type);
    EXPECT_EQ(info->strings.at("FileVersion"), GEXO_VERSION);
    EXPECT_EQ(info->strings.at("ProductVersion"), GEXO_VERSION);
}

TEST_P(VersionResource, NamesTheFileTheProductAndTheLicense) {
    // value() throws std::bad_optional_access when the image has no version resource, failing the
    // test.
    const pe_version_info info = pe_image::load(GetParam().path).version_info().value();
    EXPECT_EQ(info.strings.at("OriginalFilename"), GetParam().file_name);
    EXPECT_EQ(info.strings.at("ProductName"), "gexo");
    EXPECT_NE(info.strings.at("FileDescription"), "");
    EXPECT_NE(info.strings.at("LegalCopyright").find("MIT License"), std::string::npos);
    EXPECT_EQ(info.strings.at("LegalCopyright").rfind("Copyright (c) ", 0), 0u);
}

// The name generator gives each instance its label, e.g. "win32_GEXO", which gtest requires to be
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Windows, VersionResource,
    testing::Values(image_case{"win32_GEXO", GEXO_WIN32_DLL, "GEXO.dll", 2},
                    image_case{"win64_GEXO", GEXO_WIN64_DLL, "GEXO.dll", 2},
                    image_case{"win32_GEXOX", GEXOX_WIN32_DLL, "GEXOX.dll", 2},
                    image_case{"win64_GEXOX", GEXOX_WIN64_DLL, "GEXOX.dll", 2},
                    image_case{"win64_gexo_exe", GEXO_WIN64_COMMAND, "gexo.exe", 1}),
    [](const auto& param_info) { return std::string(param_info.param.label); });

TEST(VersionResourceReader, AnImageWithoutResourcesHasNone) {
    // The example program links no resource.
    EXPECT_FALSE(pe_image::load(GEXO_WIN64_EXAMPLE).version_info().has_value());
}

} // namespace
