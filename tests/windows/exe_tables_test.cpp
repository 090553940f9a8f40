// gexo.exe, the command for 64-bit Windows, read from the file: a program
// for x86-64 that needs no DLL beyond those every Windows has (the C and C++
// runtimes, libgcc and winpthread are linked in), and that computes with the
// sine and cosine of the system's C runtime, as GEXO.dll does.
#include "pe_image.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <set>
#include <string>

namespace {

using gx::wintest::pe_image;

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

TEST(CommandTables, IsAProgramForX8664) {
    const pe_image img = pe_image::load(GEXO_WIN64_COMMAND);
    EXPECT_EQ(img.machine(), 0x8664);
    EXPECT_TRUE(img.is_64_bit());
    EXPECT_TRUE(img.characteristics() & 0x0002) << "IMAGE_FILE_EXECUTABLE_IMAGE";
    EXPECT_FALSE(img.characteristics() & 0x2000) << "IMAGE_FILE_DLL";
}

TEST(CommandTables, ImportsOnlyFromTheSystemsDlls) {
    const pe_image img = pe_image::load(GEXO_WIN64_COMMAND);
    std::set<std::string> dlls;
    for (const auto& imp : img.imports())
        dlls.insert(lower(imp.dll));
    EXPECT_EQ(dlls, (std::set<std::string>{"kernel32.dll", "msvcrt.dll"}));
}

TEST(CommandTables, ComputesWithTheCRuntimesSineAndCosine) {
    const pe_image img = pe_image::load(GEXO_WIN64_COMMAND);
    std::set<std::string> names;
    for (const auto& imp : img.imports())
        names.insert(lower(imp.dll) + "!" + imp.name);
    EXPECT_TRUE(names.count("msvcrt.dll!sin"));
    EXPECT_TRUE(names.count("msvcrt.dll!cos"));
}

} // namespace
