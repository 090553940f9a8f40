// gexo: converts latitude/longitude to Japan's plane rectangular coordinates
// and back, from the command line, whole files or standard input.
#include "arg_errors.h"
#include "columns.h"
#include "convert.h"
#include "fatal.h"
#include "gexo.hpp"
#include "options.h"
#include "output.h"
#include "platform.h"
#include "run.h"
#include "sink.h"
#include "text.h"

#include <CLI/CLI.hpp>

#include <cstdio>
#include <span>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#ifndef GEXO_VERSION
#define GEXO_VERSION "unknown"
#endif

namespace {

using namespace gexo_cli;

// The datum names of the table (gexo/datum.hpp), by ellipsoid, the default
// first: "grs80 (also jgd2000, jgd2011, ..., 1), bessel (also tokyo, ...,
// 0), wgs84 (2)".
std::string datum_choices() {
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

std::vector<std::string> angle_style_names() {
    std::vector<std::string> names;
    for (const auto& s : gx::angle_styles)
        names.emplace_back(s.name);
    return names;
}

const char* datum_text =
    "-d chooses the ellipsoid of the projection and nothing else: grs80 for JGD2000\n"
    "and JGD2011 (the default), bessel for the Tokyo datum, wgs84. It does not move\n"
    "a point between the Tokyo datum and JGD2000/JGD2011 (that is a datum\n"
    "transformation, with a grid of corrections, which gexo does not do): give\n"
    "coordinates and get results in the datum you name.\n";

const char* examples_forward = R"(
Examples:
  gexo forward -z 9 36.103774791666666 140.08785504166664
      11543.6883 22916.2436
  gexo forward -z IX 36:06:13.58925 140:05:16.27815
  gexo forward -z 9 "36°06′13.58925″" "140°05′16.27815″" --full
  gexo forward -z 9 --packed 360613.58925 1400516.27815
  gexo forward -d tokyo -z 13 -i points.txt -o points_xy.txt
  gexo forward -z 9 --csv --header --columns lat,lon -i survey.csv -o survey_xy.csv
  gexo forward -i 基準点.csv -o 基準点_xy.csv   (Shift_JIS, headers 緯度,経度,系)
  gexo forward -z 9 -c -k < points.txt        (with convergence and scale factor)
  gexo forward -z 9 -c --dms 36.1 140.2
      11157.1266 33014.9983 0°12′57.74621″
  gexo forward -z 9 --en --csv -i lonlat.csv  (GIS order: lon,lat in, Y_east,X_north out)
  gexo forward -z 9 --fast -r -i big.txt -o big_xy.txt   (SIMD projection, see below)

Input: one row per line, fields separated by blanks (or by commas with --csv
and in *.csv files, tabs in *.tsv files, or --delimiter); -i once per file.
Blank lines and lines starting with # are copied as they are; a header is the
first other line. Angles are decimal degrees or sexagesimal with the marks in
order (36:06:13.5, 36°06′13.5″, 36d06m13.5s), with a sign or one upper-case
hemisphere letter before or after (N/S latitude, E/W longitude); --packed
reads 360613.5 as 36°06′13.5″. Anything else is a bad row. The header names
the columns: lat/latitude/緯度 and lon/longitude/経度, and 系/系番号/座標系/zone
for a zone in every row. Files may be UTF-8 or Shift_JIS (CP932), as Japanese
spreadsheets save them: the encoding is detected (--encoding to say it), and
the output is written in the input's (--output-encoding to change it).

Zones: -z for the whole input, or --zone-column for a zone in every row (9,
IX, Ⅸ, 9系); without -z a header column named 系, 系番号, 座標系 or zone is
used.

Output: each input line followed by the results (or the results alone with
--only-results): X_north and Y_east, X the northing and Y the easting, in
metres; --en puts Y first. With -o the file is written beside the target and
replaces it only when the run completes: a failed or interrupted run leaves it
as it was.

Doubtful rows: a point outside Japan (latitude 20-46°N, longitude 122-155°E)
or more than 150 km from its zone's central meridian (--warn-distance) is
converted and reported after the run as a warning: a lost minus sign or a
wrong zone. --no-warnings hides these.

Bad rows: a row that cannot be converted (or a line longer than 1 MiB) is
reported on standard error as FILE:LINE:COLUMN with the offending text, and
kept in the output with empty result fields (CSV) or nan (blank-separated), so
the output has one line for every input line. The exit status is then 1.

--fast: the projection by a SIMD kernel, several times faster on large files.
Within 1e-8 m of the exact projection within 10 degrees of the central
meridian (latitudes -80 to 80), so with 4 decimals the printed text is the same
except, rarely, a last digit where the exact value lies within 1e-8 m of a
rounding boundary; --full shows the difference in the last bits. Without
--fast the results are bit-identical with the C function gexo.
)";

const char* examples_inverse = R"(
Examples:
  gexo inverse -z 9 11543.6883 22916.2436
      36.103774791 140.087855042
  gexo inverse -z 9 --dms 11543.6883 22916.2436
      36°06′13.58925″ 140°05′16.27815″
  gexo inverse -z 9 --packed-out --seconds-decimals 3 11543.6883 22916.2436
      360613.589 1400516.278
  gexo inverse -i 座標.csv -o 座標_bl.csv   (Shift_JIS, headers X座標,Y座標,系)
  gexo inverse -z 9 --full -- -3985144.116 0
  gexo inverse -d jgd2011 -z XII --csv --header -i plan.csv -o plan_latlon.csv
  gexo inverse -z 9 --fast -r -i big_xy.txt -o big.txt   (SIMD inverse, see below)

X is the northing and Y the easting, in metres (headers X/X座標/northing and
Y/Y座標/easting). Degrees are printed with 5 more decimals than --decimals
gives metres (9 by default, about 0.1 mm); sexagesimal seconds (--dms,
--packed-out, --angles) with one more (5, about 0.3 mm), rounded once from the
exact value, so 59.999996″ prints as the next minute's 00.00000″.
Zones, encodings, doubtful rows and bad rows are handled as for forward.

--fast: the inverse by a SIMD kernel, several times faster on large files.
Within 1e-8 m on the ground of the exact inverse within 10 degrees of the
central meridian, so with 9 decimals of degrees the printed text is the same
except, rarely, a last digit where the exact value lies within 1e-8 m of a
rounding boundary.
)";

void add_common(CLI::App* app, options& o, bool fwd) {
    app->add_option("-z,--zone", o.zone,
                    "Zone of every row, " + gx::zone_range_text() +
                        " (with --zone-column: of the rows whose zone field is empty)");
    app->add_option("--zone-column", o.zone_column,
                    "Column that holds each row's zone (9, IX, Ⅸ, 9系), by name or number; "
                    "without -z a column named 系, 系番号, 座標系 or zone is used");
    app->add_option("-d,--datum", o.datum,
                    "Ellipsoid: " + datum_choices() +
                        ". The ellipsoid only: points are not moved between the Tokyo datum and "
                        "JGD2000/JGD2011")
        ->capture_default_str();
    app->add_option("-i,--input", o.inputs,
                    "Input file, - for standard input (the default); repeat -i for more files")
        ->allow_extra_args(false);
    app->add_option("-o,--output", o.output, "Output file (default: standard output)");
    app->add_flag("--csv", o.csv, "Comma-separated fields (the default for files named *.csv)");
    app->add_option("--delimiter", o.delimiter,
                    "Field delimiter of delimited input: one character, or tab");
    app->add_flag("-H,--header", o.header, "The first line names the columns");
    app->add_option("--columns", o.columns,
                    fwd ? "Latitude and longitude columns, by name or number: lat,lon, 緯度,経度 "
                          "or 2,3"
                        : "X and Y columns, by name or number: x,y, X座標,Y座標 or 2,3");
    app->add_option("--encoding", o.encoding,
                    "Input encoding: auto (UTF-8, or CP932 where the text is CP932 and not "
                    "UTF-8), utf-8, cp932 (Shift_JIS)")
        ->capture_default_str();
    app->add_option("--output-encoding", o.output_encoding,
                    "Output encoding: same (as the input), utf-8, utf-8-bom, cp932")
        ->capture_default_str();
    if (fwd) app->add_flag("--packed", o.packed, "Angles packed as DDDMMSS.sss (360613.58925)");
    app->add_flag("--fast", o.fast,
                  fwd ? "Fast SIMD projection: within 1e-8 m of the exact one within 10 degrees "
                        "of the central meridian, not bit-identical with the C function"
                      : "Fast SIMD inverse: within 1e-8 m on the ground of the exact one within "
                        "10 degrees of the central meridian, not bit-identical with it");
    app->add_flag("--en", o.en,
                  fwd ? "GIS order: Y_east before X_north in the output, longitude before "
                        "latitude in input columns not chosen by name"
                      : "GIS order: longitude before latitude in the output, Y before X in "
                        "input columns not chosen by name");
    app->add_option("-p,--decimals", o.decimals, "Decimals of metres; degrees get 5 more")
        ->capture_default_str()
        ->check(CLI::Range(0, 12));
    app->add_flag("--full", o.full,
                  "Full precision: the shortest text that reads back exactly (not for "
                  "sexagesimal angles)");
    app->add_option("--angles", o.angles,
                    fwd ? "Form of the convergence: decimal, dms (0°08′59.91864″), colon "
                          "(0:08:59.91864) or packed (859.91864)"
                        : "Form of latitude, longitude and convergence: decimal, dms "
                          "(36°06′13.58925″), colon (36:06:13.58925) or packed (360613.58925)")
        ->check(CLI::IsMember(angle_style_names()))
        ->capture_default_str();
    app->add_flag("--dms", o.dms, "Same as --angles dms");
    app->add_flag("--packed-out", o.packed_out, "Same as --angles packed");
    app->add_option("--seconds-decimals", o.second_decimals,
                    "Decimals of sexagesimal seconds (default: --decimals + 1, so 5)")
        ->check(CLI::Range(0, 12));
    app->add_flag("-c,--convergence", o.convergence,
                  "Append the meridian convergence in degrees (sign: --convergence-sign)");
    app->add_option("--convergence-sign", o.convergence_sign,
                    "geodetic: the bearing of grid north from true north, positive east of the "
                    "central meridian (column convergence_grid_from_true); survey: the bearing "
                    "of true north from grid north, its negative, as survey calculators print "
                    "真北方向角 (column convergence_true_from_grid)")
        ->check(CLI::IsMember({"geodetic", "survey"}))
        ->capture_default_str();
    app->add_flag("-k,--scale", o.scale, "Append the point scale factor");
    app->add_flag("-r,--only-results", o.only_results,
                  "Print the results alone, not after the input line");
    app->add_flag("--no-warnings", o.no_warnings,
                  "Do not report rows outside Japan or far from their zone");
    app->add_option("--warn-distance", o.warn_distance_km,
                    "Report rows farther than this from the zone's central meridian, km")
        ->capture_default_str()
        ->check(CLI::Range(1.0, 20000.0));
    app->add_option("-j,--threads", o.threads, "Worker threads (default: one per core)")
        ->check(CLI::Range(0u, 256u));
    app->add_option("--progress", o.progress, "Progress bar on standard error")
        ->check(CLI::IsMember({"auto", "always", "never"}))
        ->capture_default_str();
    app->add_option("values", o.values,
                    fwd ? "LAT LON pairs to convert (instead of files)"
                        : "X Y pairs to convert (instead of files)");
    app->footer(std::string(fwd ? examples_forward : examples_inverse) + "\n" + datum_text);
}

// What the options take, for the messages of argument errors.
std::string value_of(std::string_view option) {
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
    const auto u = static_cast<unsigned char>(c);
    if (c == '\t' || c == ' ') return true;
    if (u < 0x21 || u > 0x7E) return false;
    if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return false;
    return std::string_view(".+-:'\"#").find(c) == std::string_view::npos;
}

int run(const options& o, direction dir) {
    const gx::datum_name* datum = gx::parse_datum(o.datum);
    if (datum == nullptr) {
        say("unknown datum " + excerpt(o.datum) + "; give " + datum_choices() +
            ". -d chooses the ellipsoid only and does not move points between the Tokyo datum "
            "and JGD2000/JGD2011.");
        return 2;
    }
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
        const char* file_only = o.csv                    ? "--csv"
                                : !o.delimiter.empty()   ? "--delimiter"
                                : o.header               ? "--header"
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
    s.angles = o.dms          ? gx::angle_style::dms
               : o.packed_out ? gx::angle_style::packed
                              : gx::parse_angle_style(o.angles).value_or(gx::angle_style::decimal);
    s.second_decimals = o.second_decimals >= 0 ? o.second_decimals : o.decimals + 1;
    s.survey_convergence = o.convergence_sign == "survey";
    s.en_order = o.en;
    s.warnings = !o.no_warnings;
    s.warn_distance = o.warn_distance_km * 1000.0;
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
    return convert_files(o, s, d, parse_columns(o.columns, o.zone_column, zone != 0));
}

} // namespace

int gexo_cli::command_main(int argc, char** argv) {
    hold_standard_descriptors();
    if (const auto problem = command_problem(std::span<const char* const>(argv, argv + argc))) {
        tell(*problem);
        return 2;
    }
    CLI::App app{"gexo: latitude and longitude to Japan's plane rectangular coordinates (zones " +
                     std::string(gx::zones.front().roman) + " to " +
                     std::string(gx::zones.back().roman) +
                     ") and back.\nX is the northing, Y the easting, in metres.",
                 "gexo"};
    app.set_version_flag("--version", std::string("gexo ") + GEXO_VERSION);
    app.require_subcommand(1);
    app.footer("\nRun gexo forward --help or gexo inverse --help for the options and examples.\n"
               "Exit status: 0 all rows converted, 1 some rows failed or a file could not be "
               "read or written (or is both input and output), 2 wrong arguments.\n\n" +
               std::string(datum_text));
    options o;
    CLI::App* fwd = app.add_subcommand("forward", "Latitude and longitude to X and Y");
    CLI::App* inv = app.add_subcommand("inverse", "X and Y to latitude and longitude");
    add_common(fwd, o, true);
    add_common(inv, o, false);
    const auto command = [&] {
        return std::string(inv->parsed() ? "gexo inverse" : "gexo forward");
    };
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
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
    } catch (const std::exception& e) {
        say(e.what());
        return 1;
    }
}
