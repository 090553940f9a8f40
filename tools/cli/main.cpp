// gexo: converts latitude/longitude to Japan's plane rectangular coordinates
// and back, from the command line, whole files or standard input.
#include "angles.h"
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
#include <sstream>
#include <string>
#include <string_view>

#ifndef GEXO_VERSION
#define GEXO_VERSION "unknown"
#endif

namespace {

using namespace gexo_cli;

const char* examples_forward = R"(
Examples:
  gexo forward -z 9 36.103774791666666 140.08785504166664
      11543.6883 22916.2436
  gexo forward -z IX 36:06:13.58925 140:05:16.27815
  gexo forward -z 9 "36°06′13.58925″" "140°05′16.27815″" --full
  gexo forward -z 9 --packed 360613.58925 1400516.27815
  gexo forward -d tokyo -z 13 -i points.txt -o points_xy.txt
  gexo forward -z 9 --csv --header --columns lat,lon -i survey.csv -o survey_xy.csv
  gexo forward -z 9 -c -k < points.txt        (with convergence and scale factor)
  gexo forward -z 9 --fast -r -i big.txt -o big_xy.txt   (SIMD projection, see below)

Input: one row per line, fields separated by blanks (or by commas with --csv
and in *.csv files, tabs in *.tsv files, or --delimiter); -i once per file.
Blank lines and lines starting with # are copied as they are; a header is the
first other line. Angles are decimal degrees or sexagesimal with the marks in
order (36:06:13.5, 36°06′13.5″, 36d06m13.5s), with a sign or one upper-case
hemisphere letter before or after (N/S latitude, E/W longitude); --packed
reads 360613.5 as 36°06′13.5″. Anything else is a bad row.

Output: each input line followed by the results (or the results alone with
--only-results). X is the northing and Y the easting, in metres. With -o the
file is written beside the target and replaces it only when the run completes:
a failed or interrupted run leaves it as it was.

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
  gexo inverse -z 9 --full -- -3985144.116 0
  gexo inverse -d jgd2011 -z XII --csv --header -i plan.csv -o plan_latlon.csv
  gexo inverse -z 9 --fast -r -i big_xy.txt -o big.txt   (SIMD inverse, see below)

X is the northing and Y the easting, in metres. Degrees are printed with 5
more decimals than --decimals gives metres (9 by default, about 0.1 mm).
Bad rows are handled as for forward: reported, kept, exit status 1.

--fast: the inverse by a SIMD kernel, several times faster on large files.
Within 1e-8 m on the ground of the exact inverse within 10 degrees of the
central meridian, so with 9 decimals of degrees the printed text is the same
except, rarely, a last digit where the exact value lies within 1e-8 m of a
rounding boundary.
)";

void add_common(CLI::App* app, options& o, bool fwd) {
    app->add_option("-z,--zone", o.zone, "Zone, 1 to 19 or I to XIX")->required();
    app->add_option("-d,--datum", o.datum,
                    "Datum: bessel or tokyo (0), grs80, jgd2000 or jgd2011 (1), wgs84 (2)")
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
                    fwd ? "Latitude and longitude columns, by name or number: lat,lon or 2,3"
                        : "X and Y columns, by name or number: x,y or 2,3");
    if (fwd) app->add_flag("--packed", o.packed, "Angles packed as DDDMMSS.sss (360613.58925)");
    app->add_flag("--fast", o.fast,
                  fwd ? "Fast SIMD projection: within 1e-8 m of the exact one within 10 degrees "
                        "of the central meridian, not bit-identical with the C function"
                      : "Fast SIMD inverse: within 1e-8 m on the ground of the exact one within "
                        "10 degrees of the central meridian, not bit-identical with it");
    app->add_option("-p,--decimals", o.decimals, "Decimals of metres; degrees get 5 more")
        ->capture_default_str()
        ->check(CLI::Range(0, 12));
    app->add_flag("--full", o.full, "Full precision: the shortest text that reads back exactly");
    app->add_flag("-c,--convergence", o.convergence,
                  "Append the meridian convergence (degrees, grid north from true north)");
    app->add_flag("-k,--scale", o.scale, "Append the point scale factor");
    app->add_flag("-r,--only-results", o.only_results,
                  "Print the results alone, not after the input line");
    app->add_option("-j,--threads", o.threads, "Worker threads (default: one per core)")
        ->check(CLI::Range(0u, 256u));
    app->add_option("--progress", o.progress, "Progress bar on standard error")
        ->check(CLI::IsMember({"auto", "always", "never"}))
        ->capture_default_str();
    app->add_option("values", o.values,
                    fwd ? "LAT LON pairs to convert (instead of files)"
                        : "X Y pairs to convert (instead of files)");
    app->footer(fwd ? examples_forward : examples_inverse);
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
    const int datum = parse_datum(o.datum);
    if (datum < 0) {
        say("unknown datum " + excerpt(o.datum) +
            ": use bessel or tokyo (0), grs80, jgd2000 or jgd2011 (1), wgs84 (2)");
        return 2;
    }
    const int zone = parse_zone(o.zone);
    if (zone == 0) {
        say("unknown zone " + excerpt(o.zone) + ": use 1 to 19 or I to XIX");
        return 2;
    }
    if (!o.values.empty() && !o.inputs.empty()) {
        say("give either values or --input files, not both (-i takes one file; repeat it for "
            "more)");
        return 2;
    }
    if (!o.values.empty()) {
        const char* file_only = o.csv                  ? "--csv"
                                : !o.delimiter.empty() ? "--delimiter"
                                : o.header             ? "--header"
                                : !o.columns.empty()   ? "--columns"
                                                       : nullptr;
        if (file_only != nullptr) {
            say(std::string(file_only) +
                " describes input files: it does not apply to values given on the command line");
            return 2;
        }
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
    if (!o.delimiter.empty()) {
        s.lay = layout::delimited;
        if (o.delimiter == "tab" || o.delimiter == "\\t" || o.delimiter == "\t") {
            s.delimiter = '\t';
        } else if (o.delimiter.size() == 1 && usable_delimiter(o.delimiter[0])) {
            s.delimiter = o.delimiter[0];
        } else {
            say("--delimiter takes one character or tab, not a letter, digit, control character "
                "or any of . + - : ' \" # (which numbers, angles, quoting and comments use); "
                "not '" +
                o.delimiter + "'");
            return 2;
        }
    } else if (o.csv) {
        s.lay = layout::delimited;
        s.delimiter = ',';
    }
    const gx::projection proj(static_cast<gx::datum>(datum), gx::zone(zone));
    if (!o.values.empty()) return convert_values(o, s, proj);
    return convert_files(o, s, proj, parse_columns(o.columns));
}

} // namespace

int gexo_cli::command_main(int argc, char** argv) {
    hold_standard_descriptors();
    CLI::App app{"gexo: latitude and longitude to Japan's plane rectangular coordinates "
                 "(zones I to XIX) and back.\nX is the northing, Y the easting, in metres.",
                 "gexo"};
    app.set_version_flag("--version", std::string("gexo ") + GEXO_VERSION);
    app.require_subcommand(1);
    app.footer("\nRun gexo forward --help or gexo inverse --help for the options and examples.\n"
               "Exit status: 0 all rows converted, 1 some rows failed or a file could not be "
               "read or written (or is both input and output), 2 wrong arguments.");
    options o;
    CLI::App* fwd = app.add_subcommand("forward", "Latitude and longitude to X and Y");
    CLI::App* inv = app.add_subcommand("inverse", "X and Y to latitude and longitude");
    add_common(fwd, o, true);
    add_common(inv, o, false);
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // Help, version and errors, as the parser words them, written here
        // so that every write is checked and every message is valid UTF-8.
        std::ostringstream out, err;
        const int status = app.exit(e, out, err);
        std::string line;
        for (std::istringstream lines(err.str()); std::getline(lines, line);) {
            const std::string text = printable(line) + "\n";
            std::fwrite(text.data(), 1, text.size(), stderr);
        }
        if (e.get_exit_code() != 0) return 2;
        return print(out.str(), status);
    }
    try {
        return run(o, fwd->parsed() ? direction::forward : direction::inverse);
    } catch (const CLI::ValidationError& e) {
        say(e.what());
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
