// Every Declare statement of the VBA module (windows/gexo.bas) against the
// export tables of the DLLs it names: the name must be exported by the 32-bit
// and the 64-bit DLL, and on 32-bit Windows the decorated name must give the
// bytes of arguments that the Declare's argument list pushes. A Declare that
// pushes another number of bytes than the function removes is what VBA
// reports as "Bad DLL calling convention".
#include "pe_image.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

using gx::wintest::pe_image;

struct declare {
    std::string text; // the statement, continuation lines joined
    std::string name; // the exported name: the Alias, else the procedure's name
    std::string dll;
    std::vector<std::string> arguments;
};

std::string trim(const std::string& s) {
    const auto b = s.find_first_not_of(" \t");
    if (b == std::string::npos) return "";
    return s.substr(b, s.find_last_not_of(" \t") - b + 1);
}

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// The module's logical lines: CR dropped, "_" continuations joined, comments
// cut (a ' outside a string).
std::vector<std::string> logical_lines(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    std::string line, pending;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        bool quoted = false;
        for (std::size_t i = 0; i < line.size(); ++i) {
            if (line[i] == '"') quoted = !quoted;
            if (line[i] == '\'' && !quoted) {
                line.erase(i);
                break;
            }
        }
        line = trim(line);
        if (line.size() >= 2 && line.substr(line.size() - 2) == " _") {
            pending += line.substr(0, line.size() - 1);
            continue;
        }
        lines.push_back(pending + line);
        pending.clear();
    }
    return lines;
}

std::vector<declare> read_declares(const std::string& path) {
    static const std::regex statement(
        R"re(^(?:(?:Public|Private)\s+)?Declare\s+(?:PtrSafe\s+)?(?:Function|Sub)\s+(\w+)\s+Lib\s+"([^"]+)"\s*(?:Alias\s+"([^"]+)"\s*)?\((.*)\)(?:\s+As\s+\w+)?$)re",
        std::regex::icase);
    std::vector<declare> out;
    for (const std::string& line : logical_lines(path)) {
        std::smatch m;
        if (!std::regex_search(line, m, std::regex(R"(\bDeclare\b)", std::regex::icase))) continue;
        declare d;
        d.text = line;
        if (std::regex_match(line, m, statement)) {
            d.name = m[3].matched ? m[3].str() : m[1].str();
            d.dll = m[2];
            std::stringstream args(m[4].str());
            for (std::string a; std::getline(args, a, ',');)
                if (!trim(a).empty()) d.arguments.push_back(trim(a));
        }
        out.push_back(d);
    }
    return out;
}

// Bytes one argument takes on a 32-bit stack; 0 for one the test cannot size.
unsigned stack_bytes(const std::string& argument) {
    static const std::regex form(
        R"(^(?:Optional\s+)?(ByVal\s+|ByRef\s+)?(?:ParamArray\s+)?\w+(\(\))?(?:\s+As\s+(\w+))?(?:\s*=.*)?$)",
        std::regex::icase);
    std::smatch m;
    if (!std::regex_match(argument, m, form)) return 0;
    const bool by_value = m[1].matched && lower(trim(m[1])) == "byval";
    if (!by_value || m[2].matched) return 4; // by reference: an address
    const std::string type = m[3].matched ? lower(m[3].str()) : "variant";
    static const std::map<std::string, unsigned> sizes = {
        {"byte", 4},     {"integer", 4}, {"long", 4},     {"boolean", 4}, {"single", 4},
        {"string", 4},   {"longptr", 4}, {"object", 4},   {"any", 4},     {"double", 8},
        {"currency", 8}, {"date", 8},    {"variant", 16},
    };
    const auto it = sizes.find(type);
    return it == sizes.end() ? 0 : it->second;
}

std::string dll_path(const std::string& dll, int bits) {
    const std::string dir = bits == 32 ? GEXO_WIN32_BINARY_DIR : GEXO_WIN64_BINARY_DIR;
    return dir + "/" + dll;
}

TEST(VbaDeclares, ReadsTheDeclaresOfBothDlls) {
    const auto declares = read_declares(GEXO_VBA_MODULE);
    std::map<std::string, int> per_dll;
    for (const declare& d : declares) {
        EXPECT_FALSE(d.name.empty()) << "not understood: " << d.text;
        ++per_dll[d.dll];
    }
    EXPECT_GE(per_dll["GEXO.dll"], 3);
    EXPECT_GE(per_dll["GEXOX.dll"], 14);
}

TEST(VbaDeclares, EveryDeclareMatchesAnExportAndItsStackBytes) {
    const auto declares = read_declares(GEXO_VBA_MODULE);
    ASSERT_FALSE(declares.empty());
    for (const declare& d : declares) {
        SCOPED_TRACE(d.text);
        if (d.name.empty()) continue;
        unsigned bytes = 0;
        bool sized = true;
        for (const std::string& a : d.arguments) {
            const unsigned b = stack_bytes(a);
            EXPECT_NE(b, 0u) << "cannot size the argument '" << a << "'";
            sized = sized && b != 0;
            bytes += b;
        }
        for (int bits : {32, 64}) {
            const pe_image img = pe_image::load(dll_path(d.dll, bits));
            EXPECT_NE(img.export_rva(d.name), 0u)
                << "the " << bits << "-bit " << d.dll << " does not export " << d.name;
        }
        if (!sized) continue;
        const pe_image img = pe_image::load(dll_path(d.dll, 32));
        const std::string decorated = "_" + d.name + "@" + std::to_string(bytes);
        EXPECT_NE(img.export_rva(decorated), 0u)
            << "the 32-bit " << d.dll << " has no " << decorated
            << ": this Declare pushes another number of bytes than the function removes";
        EXPECT_EQ(img.export_rva(decorated), img.export_rva(d.name));
    }
}

// The module is saved in the ANSI code page of whoever imports it: only
// ASCII survives every one of them.
TEST(VbaModule, IsAsciiWithWindowsLineEnds) {
    std::ifstream in(GEXO_VBA_MODULE, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(text.empty());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        ASSERT_LT(c, 0x80u) << "byte " << i;
        if (c == '\n') {
            ASSERT_TRUE(i > 0 && text[i - 1] == '\r') << "a bare LF at byte " << i;
        }
    }
}

} // namespace
