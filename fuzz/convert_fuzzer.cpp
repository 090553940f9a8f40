// The row converter on any bytes with any settings: one output line for
// every input line (for every record with the results alone), messages in valid UTF-8 at places
// inside the block, and the one-pass reader of plain decimal rows (and one- or two-digit zones)
// giving exactly what the general parser gives.
//
// First four bytes: the settings; the rest: the block.
#include "convert.h"
#include "text.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

bool valid_utf8(std::string_view s) {
    while (!s.empty()) {
        const std::size_t n = gexo_cli::utf8_length(s);
        if (n == 0) return false;
        s.remove_prefix(n);
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4) return 0;
    using namespace gexo_cli;
    settings s;
    const std::uint8_t a = data[0], b = data[1], c = data[2], d = data[3];
    s.dir = (a & 1) != 0 ? direction::inverse : direction::forward;
    s.lay = (a & 2) != 0 ? layout::delimited : layout::whitespace;
    s.quotes = (a & 4) != 0;
    s.packed = (a & 8) != 0;
    s.fast = (a & 16) != 0;
    s.full = (a & 32) != 0;
    s.convergence = (a & 64) != 0;
    s.scale = (a & 128) != 0;
    static constexpr char delimiters[] = {',', ';', '\t', ' ', '|', '\x1f'};
    s.delimiter = delimiters[b % 6];
    s.only_results = (b & 8) != 0;
    s.nan_for_bad = (b & 16) != 0;
    s.col_a = c % 4;
    s.col_b = (c >> 2) % 4;
    if (s.col_b == s.col_a) s.col_b = s.col_a + 1;
    s.header_fields = s.lay == layout::delimited ? d % 8 : 0;
    s.decimals = (d >> 3) % 13;
    // Zones (one for all, or a column with zone IX for the rows without
    // one), encodings, GIS order, the convergence's sign, sexagesimal output:
    // bits shared with the settings above.
    s.zone = (b & 32) != 0 && (a & 1) != 0 ? 0 : 9;
    s.col_zone = (b & 32) != 0 ? (c >> 4) % 4 : settings::no_column;
    if (s.col_zone == settings::no_column) s.zone = 9;
    s.in_enc = (b & 64) != 0 ? encoding::cp932 : encoding::utf8;
    s.out_enc = (b & 128) != 0 ? encoding::cp932 : encoding::utf8;
    s.en_order = (c & 64) != 0;
    s.survey_convergence = (c & 128) != 0;
    static constexpr gx::angle_style styles[] = {gx::angle_style::decimal, gx::angle_style::dms,
                                                 gx::angle_style::colon, gx::angle_style::packed};
    s.angles = styles[(a ^ d) % 4];
    s.second_decimals = d % 13;
    const std::string_view block(reinterpret_cast<const char*>(data + 4), size - 4);

    converter quick(s, gx::datum::grs80);
    settings slow_settings = s;
    slow_settings.quick_rows = false;
    converter slow(slow_settings, gx::datum::grs80);
    block_result q, g;
    quick.run(block, q);
    slow.run(block, g);

    // One output line for every input line.
    const std::size_t lines =
        static_cast<std::size_t>(std::count(block.begin(), block.end(), '\n')) +
        (!block.empty() && block.back() != '\n' ? 1 : 0);
    if (q.lines != lines) fail("lines counted differ from the lines of the input");
    // With the results alone, a record over several lines gives one line.
    const auto out_lines = static_cast<std::size_t>(std::count(q.text.begin(), q.text.end(), '\n'));
    if (s.only_results ? out_lines > lines : out_lines != lines) {
        fail("output lines differ from input lines");
    }
    if (q.rows > lines) fail("more rows than lines");
    // A CP932 input's bytes that are not CP932 never reach UTF-8 output as
    // bytes that are not UTF-8.
    if (s.in_enc == encoding::cp932 && s.out_enc == encoding::utf8 && !valid_utf8(q.text)) {
        fail("UTF-8 output of CP932 input is not valid UTF-8");
    }
    for (const row_warning& w : q.warnings) {
        if (w.line >= lines) fail("warning out of place");
        if (!valid_utf8(w.message)) fail("warning not valid UTF-8");
    }
    if (q.warnings.size() != g.warnings.size()) fail("warnings differ");
    std::size_t last = 0;
    for (const row_error& e : q.errors) {
        if (e.line >= lines || e.line < last || e.column < 1) fail("error out of place");
        last = e.line;
        if (!valid_utf8(e.message)) fail("message not valid UTF-8");
    }
    // The quick reader and the general parser agree.
    if (q.text != g.text) fail("quick and general readers differ");
    if (q.errors.size() != g.errors.size() || q.rows != g.rows) fail("errors differ");
    for (std::size_t i = 0; i < q.errors.size(); ++i) {
        if (q.errors[i].line != g.errors[i].line || q.errors[i].column != g.errors[i].column ||
            q.errors[i].message != g.errors[i].message) {
            fail("errors differ");
        }
    }
    return 0;
}
