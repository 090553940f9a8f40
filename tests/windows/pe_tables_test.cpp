// The export and import tables of both DLLs and of programs linked against
// their import libraries, read from the files.
#include "pe_image.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <ostream>
#include <set>
#include <string>

namespace {

using gx::wintest::pe_image;

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// What GEXO.dll may import: the message box, and from the C runtime that
// ships with Windows its math functions and errno. Nothing of the toolchain's
// DLLs (libgcc_s, libstdc++, libwinpthread), nothing of KERNEL32.
const std::set<std::string> allowed_imports = {
    "user32.dll!MessageBoxA", "msvcrt.dll!_errno", "msvcrt.dll!atan", "msvcrt.dll!sinh",
    "msvcrt.dll!cosh",        "msvcrt.dll!sin",    "msvcrt.dll!cos",  "msvcrt.dll!sqrt",
    "msvcrt.dll!atanh",       "msvcrt.dll!tan",    "msvcrt.dll!tanh",
};

struct dll_case {
    const char* label;
    const char* dll;
    const char* example;
    std::uint16_t machine;
};

void PrintTo(const dll_case& c, std::ostream* os) {
    *os << c.label;
}

class DllTables : public testing::TestWithParam<dll_case> {};

TEST_P(DllTables, ImportsOnlyTheMessageBoxAndTheCRuntimeMath) {
    const pe_image img = pe_image::load(GetParam().dll);
    std::set<std::string> dlls;
    bool message_box = false;
    for (const auto& imp : img.imports()) {
        const std::string key = lower(imp.dll) + "!" + imp.name;
        EXPECT_TRUE(allowed_imports.count(key)) << "imports " << key;
        dlls.insert(lower(imp.dll));
        message_box = message_box || key == "user32.dll!MessageBoxA";
    }
    EXPECT_TRUE(message_box);
    EXPECT_EQ(dlls, (std::set<std::string>{"msvcrt.dll", "user32.dll"}));
}

TEST_P(DllTables, IsADllForItsMachine) {
    const pe_image img = pe_image::load(GetParam().dll);
    EXPECT_EQ(img.machine(), GetParam().machine);
    EXPECT_EQ(img.is_64_bit(), GetParam().machine == 0x8664);
    EXPECT_TRUE(img.characteristics() & 0x2000) << "IMAGE_FILE_DLL";
    EXPECT_NE(img.entry_rva(), 0u);
}

TEST_P(DllTables, ExampleLinkedWithTheImportLibraryImportsGexoByName) {
    const pe_image exe = pe_image::load(GetParam().example);
    std::vector<std::string> from_gexo;
    for (const auto& imp : exe.imports()) {
        if (lower(imp.dll) == "gexo.dll") from_gexo.push_back(imp.name);
    }
    EXPECT_EQ(from_gexo, std::vector<std::string>{"gexo"});
}

INSTANTIATE_TEST_SUITE_P(
    Windows, DllTables,
    testing::Values(dll_case{"win32", GEXO_WIN32_DLL, GEXO_WIN32_EXAMPLE, 0x14C},
                    dll_case{"win64", GEXO_WIN64_DLL, GEXO_WIN64_EXAMPLE, 0x8664}),
    [](const auto& param_info) { return std::string(param_info.param.label); });

TEST(DllTables, Win32ExportsGexoAndTheDecoratedNameAtOrdinalsOneAndTwo) {
    const pe_image img = pe_image::load(GEXO_WIN32_DLL);
    EXPECT_EQ(img.export_module_name(), "GEXO.dll");
    EXPECT_EQ(img.ordinal_base(), 1u);
    ASSERT_EQ(img.export_rvas().size(), 2u);
    EXPECT_NE(img.export_rvas()[0], 0u);
    EXPECT_EQ(img.export_rvas()[0], img.export_rvas()[1]) << "both names lead to one function";
    ASSERT_EQ(img.export_names().size(), 2u);
    // The name table is sorted, as the loader's binary search needs.
    EXPECT_EQ(img.export_names()[0].name, "_gexo@20");
    EXPECT_EQ(img.export_names()[0].ordinal, 2u);
    EXPECT_EQ(img.export_names()[1].name, "gexo");
    EXPECT_EQ(img.export_names()[1].ordinal, 1u);
}

TEST(DllTables, Win64ExportsGexoAtOrdinalOne) {
    const pe_image img = pe_image::load(GEXO_WIN64_DLL);
    EXPECT_EQ(img.export_module_name(), "GEXO.dll");
    EXPECT_EQ(img.ordinal_base(), 1u);
    ASSERT_EQ(img.export_rvas().size(), 1u);
    ASSERT_EQ(img.export_names().size(), 1u);
    EXPECT_EQ(img.export_names()[0].name, "gexo");
    EXPECT_EQ(img.export_names()[0].ordinal, 1u);
    EXPECT_EQ(img.export_rva("gexo"), img.export_rvas()[0]);
}

} // namespace

// The companion, GEXOX.dll: the C runtime's math alone (no USER32.dll, so no
// message box can ever come from it), and each function under its plain
// name and, on 32-bit, its decorated stdcall name.
namespace {

const std::set<std::string> companion_imports = {
    "msvcrt.dll!_errno", "msvcrt.dll!atan", "msvcrt.dll!sinh",  "msvcrt.dll!cosh",
    "msvcrt.dll!sin",    "msvcrt.dll!cos",  "msvcrt.dll!exp",   "msvcrt.dll!_hypot",
    "msvcrt.dll!atan2",  "msvcrt.dll!sqrt", "msvcrt.dll!atanh", "msvcrt.dll!log",
};

const char* const companion_functions[] = {"gexo_x",   "gexo_y",           "gexo_lat",
                                           "gexo_lon", "gexo_convergence", "gexo_scale",
                                           "gexo_deg", "gexo_zone",        "gexo_datum"};

// The functions that take one text (one pointer) rather than four pointers.
bool takes_text(const std::string& name) {
    return name == "gexo_deg" || name == "gexo_zone" || name == "gexo_datum";
}

class CompanionTables : public testing::TestWithParam<dll_case> {};

TEST_P(CompanionTables, ImportsOnlyTheCRuntimeMath) {
    const pe_image img = pe_image::load(GetParam().dll);
    std::set<std::string> dlls;
    for (const auto& imp : img.imports()) {
        const std::string key = lower(imp.dll) + "!" + imp.name;
        EXPECT_TRUE(companion_imports.count(key)) << "imports " << key;
        dlls.insert(lower(imp.dll));
    }
    EXPECT_EQ(dlls, std::set<std::string>{"msvcrt.dll"});
    EXPECT_EQ(img.machine(), GetParam().machine);
    EXPECT_TRUE(img.characteristics() & 0x2000) << "IMAGE_FILE_DLL";
    EXPECT_EQ(img.export_module_name(), "GEXOX.dll");
    EXPECT_EQ(img.ordinal_base(), 1u);
}

TEST_P(CompanionTables, ExampleLinkedWithTheImportLibraryImportsPlainNames) {
    const pe_image exe = pe_image::load(GetParam().example);
    std::set<std::string> from_companion;
    for (const auto& imp : exe.imports()) {
        if (lower(imp.dll) == "gexox.dll") from_companion.insert(imp.name);
    }
    EXPECT_EQ(from_companion,
              (std::set<std::string>{"gexo_lat", "gexo_lon", "gexo_convergence", "gexo_scale"}));
}

INSTANTIATE_TEST_SUITE_P(
    Windows, CompanionTables,
    testing::Values(dll_case{"win32", GEXOX_WIN32_DLL, GEXOX_WIN32_EXAMPLE, 0x14C},
                    dll_case{"win64", GEXOX_WIN64_DLL, GEXOX_WIN64_EXAMPLE, 0x8664}),
    [](const auto& param_info) { return std::string(param_info.param.label); });

// The 32-bit ordinals, in the order of companion_functions: the seven
// functions of the first release keep theirs (plain names 1 to 7, decorated
// names 8 to 14), callers that import by ordinal rely on them; gexo_zone and
// gexo_datum follow.
struct win32_ordinal {
    std::uint32_t plain, decorated;
};
const win32_ordinal win32_ordinals[] = {{1, 8},  {2, 9},  {3, 10},  {4, 11}, {5, 12},
                                        {6, 13}, {7, 14}, {15, 17}, {16, 18}};
static_assert(std::size(win32_ordinals) == std::size(companion_functions));

TEST(CompanionTables, Win32ExportsKeepTheFirstReleasesOrdinals) {
    const pe_image img = pe_image::load(GEXOX_WIN32_DLL);
    const std::size_t n = std::size(companion_functions);
    ASSERT_EQ(img.export_rvas().size(), 2 * n);
    ASSERT_EQ(img.export_names().size(), 2 * n);
    for (std::size_t i = 0; i < n; ++i) {
        const std::string plain = companion_functions[i];
        const std::string decorated =
            "_" + plain + (takes_text(plain) ? "@4" : "@16"); // the bytes of its arguments
        SCOPED_TRACE(plain);
        EXPECT_NE(img.export_rva(plain), 0u);
        EXPECT_EQ(img.export_rva(decorated), img.export_rva(plain));
        EXPECT_EQ(img.export_rva(win32_ordinals[i].plain), img.export_rva(plain));
        EXPECT_EQ(img.export_rva(win32_ordinals[i].decorated), img.export_rva(plain));
    }
    EXPECT_EQ(img.export_rva(static_cast<std::uint32_t>(2 * n + 1)), 0u);
    // The name table is sorted, as the loader's binary search needs.
    for (std::size_t i = 1; i < img.export_names().size(); ++i)
        EXPECT_LT(img.export_names()[i - 1].name, img.export_names()[i].name);
}

TEST(CompanionTables, Win64ExportsPlainNamesInOrder) {
    const pe_image img = pe_image::load(GEXOX_WIN64_DLL);
    const std::size_t n = std::size(companion_functions);
    ASSERT_EQ(img.export_rvas().size(), n);
    ASSERT_EQ(img.export_names().size(), n);
    for (std::size_t i = 0; i < n; ++i) {
        SCOPED_TRACE(companion_functions[i]);
        EXPECT_NE(img.export_rva(companion_functions[i]), 0u);
        EXPECT_EQ(img.export_rva(static_cast<std::uint32_t>(i + 1)),
                  img.export_rva(companion_functions[i]));
    }
}

} // namespace
