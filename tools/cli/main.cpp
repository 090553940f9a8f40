// gexo: converts latitude/longitude to Japan's plane rectangular coordinates
// and back, from the command line, whole files or standard input.
#include "angles.h"
#include "columns.h"
#include "convert.h"
#include "fatal.h"
#include "gexo.hpp"
#include "options.h"
#include "platform.h"
#include "run.h"

#include <CLI/CLI.hpp>

#include <cstdio>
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

Input: one row per line, fields separated by blanks (or by commas with --csv,
or by --delimiter). Blank lines and lines starting with # are copied as they
are. Angles are decimal degrees or sexagesimal (36:06:13.5, 36°06′13.5″,
36d06m13.5s; N/S/E/W allowed; --packed reads 360613.5 as 36°06′13.5″).

Output: each input line followed by the results (or the results alone with
--only-results). X is the northing and Y the easting, in metres.

Bad rows: a row that cannot be converted is reported on standard error as
FILE:LINE:COLUMN with the offending text, and kept in the output with empty
result fields (CSV) or nan (blank-separated), so the output has one line for
every input line. The exit status is then 1.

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
      36.103774792 140.087855042
  gexo inverse -z 9 --full -- -3985144.116 0
  gexo inverse -d jgd2011 -z XII --csv --header -i plan.csv -o plan_latlon.csv

X is the northing and Y the easting, in metres. Degrees are printed with 5
more decimals than --decimals gives metres (9 by default, about 0.1 mm).
Bad rows are handled as for forward: reported, kept, exit status 1.
)";

void add_common(CLI::App* app, options& o, bool fwd) {
    app->add_option("-z,--zone", o.zone, "Zone, 1 to 19 or I to XIX")->required();
    app->add_option("-d,--datum", o.datum,
                    "Datum: bessel or tokyo (0), grs80, jgd2000 or jgd2011 (1), wgs84 (2)")
        ->capture_default_str();
    app->add_option("-i,--input", o.inputs, "Input files, - for standard input (the default)");
    app->add_option("-o,--output", o.output, "Output file (default: standard output)");
    app->add_flag("--csv", o.csv, "Comma-separated fields (the default for files named *.csv)");
    app->add_option("--delimiter", o.delimiter,
                    "Field delimiter of delimited input: one character, or tab");
    app->add_flag("-H,--header", o.header, "The first line names the columns");
    app->add_option("--columns", o.columns,
                    fwd ? "Latitude and longitude columns, by name or number: lat,lon or 2,3"
                        : "X and Y columns, by name or number: x,y or 2,3");
    if (fwd) {
        app->add_flag("--packed", o.packed, "Angles packed as DDDMMSS.sss (360613.58925)");
        app->add_flag("--fast", o.fast,
                      "Fast SIMD projection: within 1e-8 m of the exact one within 10 degrees "
                      "of the central meridian, not bit-identical with the C function");
    }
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

bool ends_with(std::string_view s, std::string_view suffix) {
    return s.size() >= suffix.size() && lower(s.substr(s.size() - suffix.size())) == suffix;
}

int run(const options& o, direction dir) {
    const int datum = parse_datum(o.datum);
    if (datum < 0) {
        std::fprintf(stderr,
                     "gexo: unknown datum '%s': use bessel or tokyo (0), grs80, jgd2000 or "
                     "jgd2011 (1), wgs84 (2)\n",
                     o.datum.c_str());
        return 2;
    }
    const int zone = parse_zone(o.zone);
    if (zone == 0) {
        std::fprintf(stderr, "gexo: unknown zone '%s': use 1 to 19 or I to XIX\n", o.zone.c_str());
        return 2;
    }
    if (!o.values.empty() && !o.inputs.empty()) {
        std::fprintf(stderr, "gexo: give either values or --input files, not both\n");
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
    if (!o.delimiter.empty()) {
        s.lay = layout::delimited;
        if (o.delimiter == "tab" || o.delimiter == "\\t" || o.delimiter == "\t") {
            s.delimiter = '\t';
        } else if (o.delimiter.size() == 1 && o.delimiter != "\"") {
            s.delimiter = o.delimiter[0];
        } else {
            std::fprintf(stderr, "gexo: --delimiter takes one character or tab, not '%s'\n",
                         o.delimiter.c_str());
            return 2;
        }
    } else if (o.csv || (!o.inputs.empty() && ends_with(o.inputs.front(), ".csv"))) {
        s.lay = layout::delimited;
        s.delimiter = ',';
    } else if (!o.inputs.empty() && ends_with(o.inputs.front(), ".tsv")) {
        s.lay = layout::delimited;
        s.delimiter = '\t';
    }
    const gx::projection proj(static_cast<gx::datum>(datum), gx::zone(zone));
    if (!o.values.empty()) return convert_values(o, s, proj);
    return convert_files(o, s, proj, parse_columns(o.columns));
}

} // namespace

int gexo_cli::command_main(int argc, char** argv) {
    CLI::App app{"gexo: latitude and longitude to Japan's plane rectangular coordinates "
                 "(zones I to XIX) and back.\nX is the northing, Y the easting, in metres.",
                 "gexo"};
    app.set_version_flag("--version", std::string("gexo ") + GEXO_VERSION);
    app.require_subcommand(1);
    app.footer("\nRun gexo forward --help or gexo inverse --help for the options and examples.\n"
               "Exit status: 0 all rows converted, 1 some rows failed or a file could not be "
               "read or written, 2 wrong arguments.");
    options o;
    CLI::App* fwd = app.add_subcommand("forward", "Latitude and longitude to X and Y");
    CLI::App* inv = app.add_subcommand("inverse", "X and Y to latitude and longitude");
    add_common(fwd, o, true);
    add_common(inv, o, false);
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        app.exit(e);
        return 2;
    }
    try {
        return run(o, fwd->parsed() ? direction::forward : direction::inverse);
    } catch (const CLI::ValidationError& e) {
        std::fprintf(stderr, "gexo: %s\n", e.what());
        return 2;
    } catch (const fatal& f) {
        std::fflush(stdout);
        std::fprintf(stderr, "gexo: %s\n", f.message.c_str());
        return 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "gexo: %s\n", e.what());
        return 1;
    }
}
