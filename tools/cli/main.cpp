// gexo: converts latitude/longitude to Japan's plane rectangular coordinates
// and back, from the command line, whole files or standard input.
#include "arg_errors.h"
#include "columns.h"
#include "convert.h"
#include "fatal.h"
#include "gexo.hpp"
#include "manual_text.h"
#include "options.h"
#include "output.h"
#include "platform.h"
#include "run.h"
#include "sink.h"
#include "text.h"

#include <CLI/CLI.hpp>

#include <cstdio>
#include <new>
#include <span>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#ifndef GEXO_VERSION
// Shown by --version when the build defines no version of its own.
#define GEXO_VERSION "unknown"
#endif

namespace {

using namespace gexo_cli;

// The datum names of the table (gexo/datum.hpp), by ellipsoid, the default
// first: "grs80 (also jgd2000, jgd2011, ..., 1), bessel (also tokyo, ...,
// 0), wgs84 (2)".
std::string datum_choices() {
    // Lists each datum once, in the order its first name appears in datum_names; done is indexed
    // by the datum's numeric code, so every code must be below the number of ellipsoids. The
    // leading name is the canonical one that the code's digits resolve to, and "also" is written
    // only when two or more other names follow: a datum whose sole other name is its code prints
    // as "wgs84 (2)".
    std::string t;
    bool done[gx::ellipsoids.size()] = {};
    for (const gx::datum_name& first : gx::datum_names) {
        const auto code = static_cast<std::size_t>(first.datum);
        if (done[code]) continue;
        done[code] = true;
        // The name that the code stands for, then the others.
        const std::string_view name = gx::find_datum_name(std::to_string(code))->canonical;
        std::string others;
        for (const gx::datum_name& n : gx::datum_names) {
            if (n.datum == first.datum && n.text != name)
                others += (others.empty() ? "" : ", ") + std::string(n.text);
        }
        const bool several = others.find(',') != std::string::npos;
        t += (t.empty() ? "" : ", ") + std::string(name) + " (" + (several ? "also " : "") +
             others + ")";
    }
    return t;
}

// The names that --angles accepts, taken from the library's table so that the check and the help
// follow it.
std::vector<std::string> angle_style_names() {
    std::vector<std::string> names;
    for (const auto& s : gx::angle_styles)
        names.emplace_back(s.name);
    return names;
}

// An option of a command, its help from the manual (gexo.1.md, made into
// manual_text.h by the build): the text, and the name of its value.
CLI::Option* described(CLI::Option* option, const manual::option_text& text) {
    option->description(std::string(text.text));
    if (!text.value.empty()) option->type_name(std::string(text.value));
    return option;
}

// The manual's text of an option of this command (forward or inverse). Looked
// up while compiling: an option that the manual does not describe stops the
// build.
#define GEXO_MANUAL(name) (fwd ? manual::option("forward", name) : manual::option("inverse", name))

// Both subcommands bind their options to the same options object; since the app requires one
// subcommand, only that one's parse fills it. capture_default_str puts the value that o holds at
// this moment into the help, so o must carry its defaults before this runs.
void add_common(CLI::App* app, options& o, bool fwd) {
    described(app->add_option("-z,--zone", o.zone), GEXO_MANUAL("--zone"));
    described(app->add_option("--zone-column", o.zone_column), GEXO_MANUAL("--zone-column"));
    described(app->add_option("-d,--datum", o.datum), GEXO_MANUAL("--datum"))
        ->capture_default_str();
    described(app->add_option("-i,--input", o.inputs), GEXO_MANUAL("--input"))
        ->allow_extra_args(false);
    described(app->add_option("-o,--output", o.output), GEXO_MANUAL("--output"));
    described(app->add_flag("--csv", o.csv), GEXO_MANUAL("--csv"));
    described(app->add_option("--delimiter", o.delimiter), GEXO_MANUAL("--delimiter"));
    described(app->add_flag("-H,--header", o.header), GEXO_MANUAL("--header"));
    described(app->add_option("--skip-lines", o.skip_lines), GEXO_MANUAL("--skip-lines"));
    described(app->add_option("--columns", o.columns), GEXO_MANUAL("--columns"));
    described(app->add_option("--encoding", o.encoding), GEXO_MANUAL("--encoding"))
        ->capture_default_str();
    described(app->add_option("--output-encoding", o.output_encoding),
              GEXO_MANUAL("--output-encoding"))
        ->capture_default_str();
    if (fwd) {
        // Named directly: the expansion of GEXO_MANUAL would also look up --packed in the inverse
        // manual.
        described(app->add_flag("--packed", o.packed), manual::option("forward", "--packed"));
    }
    described(app->add_flag("--fast", o.fast), GEXO_MANUAL("--fast"));
    described(app->add_flag("--en", o.en), GEXO_MANUAL("--en"));
    described(app->add_option("-p,--decimals", o.decimals), GEXO_MANUAL("--decimals"))
        ->capture_default_str()
        ->check(CLI::Range(0, 12));
    described(app->add_flag("--full", o.full), GEXO_MANUAL("--full"));
    described(app->add_option("--angles", o.angles), GEXO_MANUAL("--angles"))
        ->check(CLI::IsMember(angle_style_names()))
        ->capture_default_str();
    described(app->add_flag("--dms", o.dms), GEXO_MANUAL("--dms"));
    described(app->add_flag("--packed-out", o.packed_out), GEXO_MANUAL("--packed-out"));
    // No captured default: the stored -1 stands for decimals + 1, which run works out.
    described(app->add_option("--seconds-decimals", o.second_decimals),
              GEXO_MANUAL("--seconds-decimals"))
        ->check(CLI::Range(0, 12));
    described(app->add_flag("-c,--convergence", o.convergence), GEXO_MANUAL("--convergence"));
    described(app->add_option("--convergence-sign", o.convergence_sign),
              GEXO_MANUAL("--convergence-sign"))
        ->check(CLI::IsMember({"geodetic", "survey"}))
        ->capture_default_str();
    described(app->add_flag("-k,--scale", o.scale), GEXO_MANUAL("--scale"));
    described(app->add_flag("-r,--only-results", o.only_results), GEXO_MANUAL("--only-results"));
    described(app->add_flag("--no-warnings", o.no_warnings), GEXO_MANUAL("--no-warnings"));
    // Taken in kilometres; run turns it into metres for the settings.
    described(app->add_option("--warn-distance", o.warn_distance_km),
              GEXO_MANUAL("--warn-distance"))
        ->capture_default_str()
        ->check(CLI::Range(1.0, 20000.0));
    described(app->add_option("-j,--threads", o.threads), GEXO_MANUAL("--threads"))
        ->check(CLI::Range(0u, 256u));
    described(app->add_option("--progress", o.progress), GEXO_MANUAL("--progress"))
        ->check(CLI::IsMember({"auto", "always", "never"}))
        ->capture_default_str();
    // The positional values take the arguments that no option claims.
    described(app->add_option("values", o.values), GEXO_MANUAL("values"));
    app->footer("\n" + std::string(fwd ? manual::footer_forward : manual::footer_inverse) + "\n");
}

#undef GEXO_MANUAL

// What the options take, for the messages of argument errors.
std::string value_of(std::string_view option) {
    // The zone and datum texts are built from the library's tables; other options have fixed
    // texts, and any option not listed gets an empty string.
    if (option == "--zone") return gx::zone_range_text();
    if (option == "--datum") return datum_choices();
    static const std::pair<std::string_view, std::string_view> values[] = {
        {"--zone-column", "a column name such as 系, or a number from 1"},
        {"--columns", "two columns, names or numbers from 1, as lat,lon or 2,3"},
        {"--decimals", "0 to 12"},
        {"--seconds-decimals", "0 to 12"},
        {"--threads", "0 for one per core, or 1 to 256"},
        {"--input", "a file name, or - for standard input"},
        {"--output", "a file name"},
        {"--delimiter", "one character, or tab"},
        {"--skip-lines", "a number of lines, 0 or more"},
        {"--encoding", "auto, utf-8 or cp932"},
        {"--output-encoding", "same, utf-8, utf-8-bom or cp932"},
        {"--angles", "decimal, dms, colon or packed"},
        {"--convergence-sign", "geodetic or survey"},
        {"--warn-distance", "kilometres"},
        {"--progress", "auto, always or never"},
    };
    for (const auto& [name, text] : values) {
        if (name == option) return std::string(text);
    }
    return "";
}

// A sentence that starts with "gexo: " on standard error, valid UTF-8.
void tell(const std::string& sentence) {
    // No prefix is added here, unlike say.
    const std::string line = printable(sentence) + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
}

// A message on standard error, always valid UTF-8.
void say(std::string_view message) {
    const std::string line = "gexo: " + printable(message) + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
}

// Text asked for on standard output (help, version); a write that fails is
// a failure of the run.
int print(std::string_view text, int status) {
    try {
        // The flush makes a write that fails show up inside this try; a broken pipe ends with 1
        // and no message, other failures print theirs and end with 1.
        sink out(1, "cannot write the output");
        out.write(text);
        out.flush();
    } catch (const broken_pipe&) {
        return 1;
    } catch (const fatal& f) {
        say(f.message);
        return 1;
    }
    return status;
}

// A delimiter that cannot be part of a number or an angle, of a quoted field
// or of a comment mark: ASCII punctuation, a blank, or tab.
bool usable_delimiter(char c) {
    // The cast makes bytes from 0x80 up compare above 0x7E instead of as negative. Tab and space
    // are accepted before the range test, which would reject both as below 0x21. For example ';'
    // and '|' pass, while 'x', '7', '-' and '#' fail.
    const auto u = static_cast<unsigned char>(c);
    if (c == '\t' || c == ' ') return true;
    if (u < 0x21 || u > 0x7E) return false;
    if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return false;
    return std::string_view(".+-:'\"#").find(c) == std::string_view::npos;
}

// Checks the options in order, each failure returning 2 with one message before any input is read,
// then fills settings and hands them to convert_values or convert_files.
int run(const options& o, direction dir) {
    const gx::datum_name* datum = gx::parse_datum(o.datum);
    if (datum == nullptr) {
        say("unknown datum " + excerpt(o.datum) + "; give " + datum_choices() +
            ". -d chooses the ellipsoid only and does not move points between the Tokyo datum "
            "and JGD2000/JGD2011.");
        return 2;
    }
    // 0 stands for no zone given; a zone text that parses to 0 is unknown.
    const int zone = o.zone.empty() ? 0 : gx::parse_zone(o.zone);
    if (!o.zone.empty() && zone == 0) {
        say("unknown zone " + excerpt(o.zone) + "; give " + gx::zone_range_text() + ".");
        return 2;
    }
    if (!o.values.empty() && !o.inputs.empty()) {
        say("give either values or --input files, not both (-i takes one file; repeat it for "
            "more).");
        return 2;
    }
    if (!o.values.empty()) {
        // The first file-only option in this order is the one named, even when several are given.
        const char* file_only = o.csv                    ? "--csv"
                                : !o.delimiter.empty()   ? "--delimiter"
                                : o.header               ? "--header"
                                : o.skip_lines > 0       ? "--skip-lines"
                                : !o.columns.empty()     ? "--columns"
                                : !o.zone_column.empty() ? "--zone-column"
                                                         : nullptr;
        if (file_only != nullptr) {
            say(std::string(file_only) +
                " describes input files: it does not apply to values given on the command "
                "line.");
            return 2;
        }
    }
    // skip_lines is signed, so a negative count gets through the parser and is refused here.
    if (o.skip_lines < 0) {
        say("--skip-lines takes a number of lines, 0 or more, not " + std::to_string(o.skip_lines) +
            ".");
        return 2;
    }
    // Each bool adds 0 or 1, counting the angle forms asked for: --dms with --packed-out gives 2,
    // and so does --angles dms with --dms; --angles decimal with --dms gives 1 and passes.
    if ((o.angles != "decimal") + o.dms + o.packed_out > 1) {
        say("give one form of angles: --angles, --dms or --packed-out.");
        return 2;
    }
    settings s;
    s.dir = dir;
    s.packed = o.packed;
    s.fast = o.fast;
    s.decimals = o.decimals;
    s.full = o.full;
    s.convergence = o.convergence;
    s.scale = o.scale;
    s.only_results = o.only_results;
    s.zone = zone;
    // Past the count above, at most one form is set, so this order only picks which option is
    // read; value_or falls back to decimal if the name does not parse.
    s.angles = o.dms          ? gx::angle_style::dms
               : o.packed_out ? gx::angle_style::packed
                              : gx::parse_angle_style(o.angles).value_or(gx::angle_style::decimal);
    // -1 means one more than --decimals: the default 4 gives 5.
    s.second_decimals = o.second_decimals >= 0 ? o.second_decimals : o.decimals + 1;
    s.survey_convergence = o.convergence_sign == "survey";
    s.en_order = o.en;
    s.warnings = !o.no_warnings;
    // Kilometres to metres: the default 150 becomes 150000.
    s.warn_distance = o.warn_distance_km * 1000.0;
    // --delimiter overrides --csv; "tab", the two characters \t and a real tab all mean tab.
    // Without either option the layout stays what settings starts with.
    if (!o.delimiter.empty()) {
        s.lay = layout::delimited;
        if (o.delimiter == "tab" || o.delimiter == "\\t" || o.delimiter == "\t") {
            s.delimiter = '\t';
        } else if (o.delimiter.size() == 1 && usable_delimiter(o.delimiter[0])) {
            s.delimiter = o.delimiter[0];
        } else {
            say("--delimiter takes one character or tab, other than a letter, a digit, a "
                "control character and . + - : ' \" # (which numbers, angles, quoting and "
                "comments use), not " +
                excerpt(o.delimiter) + ".");
            return 2;
        }
    } else if (o.csv) {
        s.lay = layout::delimited;
        s.delimiter = ',';
    }
    parse_encodings(o); // the names are checked for values given on the command line too
    const gx::datum d = datum->datum;
    if (!o.values.empty()) return convert_values(o, s, d);
    // zone != 0 tells parse_columns whether -z gave a zone.
    return convert_files(o, s, d, parse_columns(o.columns, o.zone_column, zone != 0));
}

} // namespace

// hold_standard_descriptors runs first so that descriptors 0 to 2 are open before anything else is
// opened, and no file opened later takes one of those numbers. Argument problems end with 2,
// failures of the run with 1.
int gexo_cli::command_main(int argc, char** argv) {
    hold_standard_descriptors();
    if (const auto problem = command_problem(std::span<const char* const>(argv, argv + argc))) {
        tell(*problem);
        return 2;
    }
    CLI::App app{std::string(manual::about), "gexo"};
    // The help flag's text first: the commands take theirs from here.
    app.set_help_flag("-h,--help", std::string(manual::option("gexo", "--help").text));
    app.set_version_flag("--version", std::string("gexo ") + GEXO_VERSION,
                         std::string(manual::option("gexo", "--version").text));
    app.require_subcommand(1);
    app.footer("\n" + std::string(manual::footer_gexo) + "\n");
    options o;
    CLI::App* fwd = app.add_subcommand("forward", std::string(manual::command("forward")));
    CLI::App* inv = app.add_subcommand("inverse", std::string(manual::command("inverse")));
    add_common(fwd, o, true);
    add_common(inv, o, false);
    // Names the command for argument messages; when the error comes before any subcommand is
    // parsed, it says forward.
    const auto command = [&] {
        return std::string(inv->parsed() ? "gexo inverse" : "gexo forward");
    };
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // CLI11 throws for help and version too, with exit code 0; every other parse error is an
        // argument error.
        if (e.get_exit_code() != 0) {
            // An argument error: one sentence of ours, not the parser's words.
            tell(argument_sentence(e.what(), command(), value_of));
            return 2;
        }
        // Help and version, written here so that every write is checked.
        std::ostringstream out, err;
        const int status = app.exit(e, out, err);
        return print(out.str(), status);
    }
    // Errors from the run: those about arguments end with 2, the rest with 1, a broken pipe with
    // no message.
    try {
        return run(o, fwd->parsed() ? direction::forward : direction::inverse);
    } catch (const CLI::ValidationError& e) {
        tell(argument_sentence(e.what(), command(), value_of));
        return 2;
    } catch (const argument_error& e) {
        tell(e.message);
        return 2;
    } catch (const broken_pipe&) {
        return 1;
    } catch (const fatal& f) {
        say(f.message);
        return 1;
    } catch (const std::bad_alloc&) {
        say("out of memory (a memory limit? fewer threads, -j 1, need less)");
        return 1;
    } catch (const std::exception& e) {
        say(e.what());
        return 1;
    }
}
