// gexo: converts latitude/longitude to Japan's plane rectangular coordinates
// and back, from the command line, whole files or standard input.
#include "angles.h"
#include "convert.h"
#include "gexo.hpp"
#include "platform.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#ifndef GEXO_VERSION
#define GEXO_VERSION "unknown"
#endif

namespace {

using namespace gexo_cli;

constexpr std::size_t block_bytes = std::size_t{1} << 18;
constexpr std::size_t max_messages = 100;

struct options {
    std::string datum = "grs80";
    std::string zone;
    std::vector<std::string> inputs;
    std::string output;
    bool csv = false;
    std::string delimiter;
    bool header = false;
    std::string columns;
    bool packed = false;
    bool fast = false;
    int decimals = 4;
    bool full = false;
    bool convergence = false;
    bool scale = false;
    bool only_results = false;
    unsigned threads = 0;
    std::string progress = "auto";
    std::vector<std::string> values;
};

// Everything that goes wrong outside a row: reported once, exit status 1.
struct fatal {
    std::string message;
};

// ---------------------------------------------------------------- output

class sink {
  public:
    explicit sink(int fd) : fd_(fd) { buf_.reserve(2 * block_bytes); }
    ~sink() {
        if (fd_ > 2) platform::close(fd_);
    }
    sink(const sink&) = delete;
    sink& operator=(const sink&) = delete;

    void write(std::string_view s) {
        if (buf_.size() + s.size() > block_bytes) flush();
        if (s.size() >= block_bytes) {
            put(s);
        } else {
            buf_.append(s);
        }
    }
    void flush() {
        put(buf_);
        buf_.clear();
    }

  private:
    void put(std::string_view s) {
        while (!s.empty()) {
            const std::ptrdiff_t n = platform::write(fd_, s.data(), s.size());
            if (n < 0) {
                if (errno == EINTR) continue;
                throw fatal{std::string("cannot write the output: ") + std::strerror(errno)};
            }
            s.remove_prefix(static_cast<std::size_t>(n));
        }
    }
    int fd_;
    std::string buf_;
};

// ---------------------------------------------------------------- input

class source {
  public:
    source(int fd, std::string name) : fd_(fd), name_(std::move(name)) {}
    ~source() {
        if (fd_ > 2) platform::close(fd_);
    }
    source(const source&) = delete;
    source& operator=(const source&) = delete;

    const std::string& name() const { return name_; }

    // The next block of whole lines (the last line of the input may lack its
    // line end); false at the end of the input.
    bool next(std::string& block) {
        block.swap(carry_);
        carry_.clear();
        while (!eof_) {
            if (block.size() >= block_bytes) {
                const std::size_t nl = block.rfind('\n');
                if (nl != std::string::npos) {
                    carry_.assign(block, nl + 1, std::string::npos);
                    block.resize(nl + 1);
                    return true;
                }
            }
            const std::size_t old = block.size();
            block.resize(old + block_bytes);
            std::ptrdiff_t n;
            do {
                n = platform::read(fd_, block.data() + old, block_bytes);
            } while (n < 0 && errno == EINTR);
            if (n < 0) {
                throw fatal{name_ + ": cannot read: " + std::strerror(errno)};
            }
            block.resize(old + static_cast<std::size_t>(n));
            if (n == 0) eof_ = true;
        }
        return !block.empty();
    }

  private:
    int fd_;
    std::string name_;
    std::string carry_;
    bool eof_ = false;
};

// ---------------------------------------------------------------- progress

class progress_bar {
  public:
    progress_bar(bool on, std::uint64_t total) : on_(on && total > 0), total_(total) {}

    void update(std::uint64_t done, std::uint64_t rows) {
        if (!on_) return;
        const auto now = std::chrono::steady_clock::now();
        if (shown_ && now - last_ < std::chrono::milliseconds(200)) return;
        last_ = now;
        shown_ = true;
        const double f = std::min(1.0, static_cast<double>(done) / static_cast<double>(total_));
        const int width = 30;
        const int fill = static_cast<int>(f * width);
        const double secs = std::chrono::duration<double>(now - start_).count();
        std::fprintf(stderr, "\r[%.*s%*s] %3d%%  %llu rows  %.1f s", fill,
                     "##############################", width - fill, "",
                     static_cast<int>(f * 100.0), static_cast<unsigned long long>(rows), secs);
        std::fflush(stderr);
    }
    // Clears the bar before other text goes to standard error.
    void clear() {
        if (!shown_) return;
        std::fputs("\r\033[K", stderr);
        shown_ = false;
    }

  private:
    bool on_;
    std::uint64_t total_;
    bool shown_ = false;
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point last_{};
};

// ---------------------------------------------------------------- workers

struct job {
    std::string in;
    block_result out;
    bool ready = false;
};

// Converts blocks on worker threads; the caller writes them in order.
class pool {
  public:
    pool(unsigned n, const settings& s, const gx::projection& p) {
        for (unsigned i = 0; i < n; ++i)
            convs_.emplace_back(s, p);
        for (unsigned i = 0; i < n; ++i)
            threads_.emplace_back([this, i] { work(i); });
    }
    ~pool() {
        {
            std::lock_guard<std::mutex> l(m_);
            stop_ = true;
        }
        todo_cv_.notify_all();
        for (auto& t : threads_)
            t.join();
    }
    pool(const pool&) = delete;
    pool& operator=(const pool&) = delete;

    void submit(job* j) {
        {
            std::lock_guard<std::mutex> l(m_);
            j->ready = false;
            todo_.push_back(j);
        }
        todo_cv_.notify_one();
    }
    void wait(job* j) {
        std::unique_lock<std::mutex> l(m_);
        done_cv_.wait(l, [j] { return j->ready; });
    }

  private:
    void work(unsigned i) {
        for (;;) {
            job* j = nullptr;
            {
                std::unique_lock<std::mutex> l(m_);
                todo_cv_.wait(l, [this] { return stop_ || !todo_.empty(); });
                if (todo_.empty()) return;
                j = todo_.front();
                todo_.pop_front();
            }
            convs_[i].run(j->in, j->out);
            {
                std::lock_guard<std::mutex> l(m_);
                j->ready = true;
            }
            done_cv_.notify_all();
        }
    }

    std::deque<converter> convs_;
    std::vector<std::thread> threads_;
    std::mutex m_;
    std::condition_variable todo_cv_, done_cv_;
    std::deque<job*> todo_;
    bool stop_ = false;
};

// ---------------------------------------------------------------- reporting

struct report {
    progress_bar* bar = nullptr;
    std::size_t rows = 0;
    std::size_t bad = 0;

    void row_error(const std::string& where, std::size_t line, std::size_t col,
                   const std::string& message) {
        ++bad;
        if (bad > max_messages) return;
        bar->clear();
        std::fprintf(stderr, "%s:%zu:%zu: error: %s\n", where.c_str(), line, col, message.c_str());
        if (bad == max_messages) {
            std::fprintf(stderr, "gexo: further bad rows are counted but not shown\n");
        }
    }
};

// ---------------------------------------------------------------- columns

std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

bool all_digits(std::string_view s) {
    return !s.empty() &&
           std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

struct column_choice {
    std::string wanted[2]; // empty: the default
    bool needs_header = false;
};

column_choice parse_columns(const std::string& text) {
    column_choice c;
    if (text.empty()) return c;
    const std::size_t comma = text.find(',');
    if (comma == std::string::npos || text.find(',', comma + 1) != std::string::npos) {
        throw CLI::ValidationError("--columns", "give two columns, as A,B (names or numbers)");
    }
    c.wanted[0] = text.substr(0, comma);
    c.wanted[1] = text.substr(comma + 1);
    for (const auto& s : c.wanted) {
        if (s.empty()) throw CLI::ValidationError("--columns", "a column is empty");
        if (!all_digits(s)) c.needs_header = true;
        if (all_digits(s) && std::stoul(s) == 0) {
            throw CLI::ValidationError("--columns", "columns are numbered from 1");
        }
    }
    return c;
}

// Finds the two columns in a header line; with probe set, answers whether
// both were found instead of failing.
bool resolve_columns(const column_choice& choice, std::string_view header, settings& s,
                     const std::string& where, bool probe = false) {
    const bool fwd = s.dir == direction::forward;
    static const std::vector<std::string> defaults[2][2] = {
        {{"lat", "latitude", "緯度", "b", "phi"},
         {"lon", "long", "lng", "longitude", "経度", "l", "lambda"}},
        {{"x", "northing", "n", "x座標"}, {"y", "easting", "e", "y座標"}}};
    const char* what[2] = {fwd ? "latitude" : "X", fwd ? "longitude" : "Y"};
    if (!header.empty() && header.back() == '\r') header.remove_suffix(1);
    const std::vector<field> fields = split_fields(header, s);
    for (int k = 0; k < 2; ++k) {
        std::size_t& col = k == 0 ? s.col_a : s.col_b;
        const std::string& wanted = choice.wanted[k];
        if (all_digits(wanted)) {
            col = std::stoul(wanted) - 1;
            continue;
        }
        std::vector<std::string> names;
        if (wanted.empty()) {
            names = defaults[fwd ? 0 : 1][k];
        } else {
            names = {lower(wanted)};
        }
        bool found = false;
        for (std::size_t i = 0; i < fields.size() && !found; ++i) {
            const std::string name = lower(fields[i].text);
            if (std::find(names.begin(), names.end(), name) != names.end()) {
                col = i;
                found = true;
            }
        }
        if (!found && probe) return false;
        if (!found) {
            std::string list;
            for (const auto& f : fields)
                list += (list.empty() ? "" : ", ") + std::string(f.text);
            throw fatal{where + ":1: error: no " + std::string(what[k]) + " column" +
                        (wanted.empty() ? "" : " named '" + wanted + "'") + " in the header (" +
                        list + "); choose the columns with --columns"};
        }
    }
    return true;
}

// ---------------------------------------------------------------- files

char separator_for(const settings& s, std::string_view line) {
    if (s.out_separator != '\0') return s.out_separator;
    if (s.lay == layout::delimited) return s.delimiter;
    return line.find('\t') != std::string_view::npos ? '\t' : ' ';
}

std::string header_output(const settings& s, std::string_view header) {
    const bool crlf = !header.empty() && header.back() == '\r';
    if (crlf) header.remove_suffix(1);
    const char sep = separator_for(s, header);
    std::string out;
    if (!s.only_results) out.append(header);
    bool first = s.only_results;
    for (const auto& n : result_names(s)) {
        if (!first) out += sep;
        first = false;
        out += n;
    }
    out += crlf ? "\r\n" : "\n";
    return out;
}

struct run_state {
    const options& o;
    settings s;
    column_choice columns;
    gx::projection proj;
    sink& out;
    report& rep;
    progress_bar& bar;
    std::uint64_t bytes_done = 0;
    std::optional<pool> workers;
    unsigned threads = 1;
    bool header = false;
};

void convert_stream(run_state& st, source& in) {
    settings s = st.s;
    s.header_fields = 0;
    std::string first;
    if (!in.next(first)) return;
    std::size_t skip = 0;
    if (first.compare(0, 3, "\xEF\xBB\xBF") == 0) {
        st.out.write(first.substr(0, 3));
        skip = 3;
    }
    std::size_t line_base = 0; // lines before the current block
    const std::size_t nl = first.find('\n', skip);
    std::string_view header =
        std::string_view(first).substr(skip, (nl == std::string::npos ? first.size() : nl) - skip);
    // A first line that names both default columns is a header even without --header.
    settings probe = s;
    const bool named = !st.header && st.columns.wanted[0].empty() && st.columns.wanted[1].empty() &&
                       resolve_columns(st.columns, header, probe, in.name(), true);
    if (st.header || named) {
        resolve_columns(st.columns, header, s, in.name());
        st.out.write(header_output(s, header));
        if (s.lay == layout::delimited) {
            std::string_view h = header;
            if (!h.empty() && h.back() == '\r') h.remove_suffix(1);
            s.header_fields = split_fields(h, s).size();
        }
        skip = nl == std::string::npos ? first.size() : nl + 1;
        line_base = 1;
    } else {
        s.col_a = st.columns.wanted[0].empty() ? 0 : std::stoul(st.columns.wanted[0]) - 1;
        s.col_b = st.columns.wanted[1].empty() ? 1 : std::stoul(st.columns.wanted[1]) - 1;
    }
    first.erase(0, skip);
    st.bytes_done += skip;

    const auto deliver = [&](job& j) {
        for (const auto& e : j.out.errors) {
            st.rep.row_error(in.name(), line_base + e.line + 1, e.column, e.message);
        }
        st.rep.rows += j.out.rows;
        line_base += j.out.lines;
        st.out.write(j.out.text);
        st.bytes_done += j.in.size();
        st.bar.update(st.bytes_done, st.rep.rows);
    };

    if (st.threads <= 1) {
        converter conv(s, st.proj);
        job j;
        j.in.swap(first);
        do {
            conv.run(j.in, j.out);
            deliver(j);
        } while (in.next(j.in));
        return;
    }

    // Blocks go round the workers and come back in order.
    if (!st.workers || s.col_a != st.s.col_a || s.col_b != st.s.col_b ||
        s.header_fields != st.s.header_fields) {
        st.workers.reset();
        st.s.col_a = s.col_a;
        st.s.col_b = s.col_b;
        st.s.header_fields = s.header_fields;
        st.workers.emplace(st.threads, s, st.proj);
    }
    std::deque<std::unique_ptr<job>> inflight;
    std::vector<std::unique_ptr<job>> spare;
    const std::size_t depth = 2 * st.threads + 2;
    std::string pending;
    pending.swap(first);
    bool more = true;
    while (more || !inflight.empty()) {
        if (more && inflight.size() < depth) {
            std::unique_ptr<job> j;
            if (spare.empty()) {
                j = std::make_unique<job>();
            } else {
                j = std::move(spare.back());
                spare.pop_back();
            }
            if (!pending.empty()) {
                j->in.swap(pending);
                pending.clear();
            } else if (!in.next(j->in)) {
                more = false;
                spare.push_back(std::move(j));
                continue;
            }
            st.workers->submit(j.get());
            inflight.push_back(std::move(j));
            continue;
        }
        std::unique_ptr<job> j = std::move(inflight.front());
        inflight.pop_front();
        st.workers->wait(j.get());
        deliver(*j);
        spare.push_back(std::move(j));
    }
}

// ---------------------------------------------------------------- one-shot

// Converts the pairs given on the command line and prints the results alone.
int convert_values(const options& o, settings s, const gx::projection& proj) {
    const bool fwd = s.dir == direction::forward;
    if (o.values.size() % 2 != 0) {
        std::fprintf(stderr, "gexo: give the values in pairs (%s), not %zu values\n",
                     fwd ? "LAT LON" : "X Y", o.values.size());
        return 2;
    }
    s.lay = layout::delimited;
    s.delimiter = '\x1f';
    s.out_separator = ' ';
    s.only_results = true;
    s.nan_for_bad = true;
    s.col_a = 0;
    s.col_b = 1;
    std::string in;
    for (std::size_t i = 0; i < o.values.size(); i += 2) {
        for (std::size_t k = i; k < i + 2; ++k) {
            if (o.values[k].find_first_of("\n\x1f") != std::string::npos) {
                std::fprintf(stderr, "gexo: argument %zu: a value cannot hold a line break\n",
                             k + 1);
                return 2;
            }
        }
        in += o.values[i] + '\x1f' + o.values[i + 1] + '\n';
    }
    converter conv(s, proj);
    block_result r;
    conv.run(in, r);
    for (const auto& e : r.errors) {
        const std::size_t arg = 2 * e.line + (e.column == 1 ? 1 : 2);
        std::fprintf(stderr, "gexo: argument %zu: error: %s\n", arg, e.message.c_str());
    }
    std::fwrite(r.text.data(), 1, r.text.size(), stdout);
    std::fflush(stdout);
    return r.errors.empty() ? 0 : 1;
}

int convert_files(const options& o, settings s, const gx::projection& proj,
                  const column_choice& columns) {
    std::vector<std::string> names = o.inputs;
    if (names.empty()) names.emplace_back("-");

    // Open everything first, so that a missing file stops the run before any output.
    std::vector<std::unique_ptr<source>> sources;
    std::uint64_t total = 0;
    bool sizes_known = true;
    for (const auto& n : names) {
        int fd = 0;
        if (n != "-") {
            fd = platform::open_read(n);
            if (fd < 0) throw fatal{n + ": cannot open: " + std::strerror(errno)};
        }
        std::uint64_t size = 0;
        if (platform::regular_file_size(fd, size)) {
            total += size;
        } else {
            sizes_known = false;
        }
        sources.push_back(std::make_unique<source>(fd, n == "-" ? "<stdin>" : n));
    }
    int out_fd = 1;
    if (!o.output.empty() && o.output != "-") {
        out_fd = platform::open_write(o.output);
        if (out_fd < 0) throw fatal{o.output + ": cannot create: " + std::strerror(errno)};
    }
    sink out(out_fd);
    const bool tty = platform::is_terminal(2);
    const bool show = o.progress == "always" || (o.progress == "auto" && tty && sizes_known);
    progress_bar bar(show, sizes_known ? total : 0);
    report rep;
    rep.bar = &bar;

    unsigned threads = o.threads;
    if (threads == 0) threads = std::max(1u, std::min(16u, std::thread::hardware_concurrency()));

    run_state st{o,
                 s,
                 columns,
                 proj,
                 out,
                 rep,
                 bar,
                 0,
                 std::nullopt,
                 threads,
                 o.header || columns.needs_header};
    for (auto& src : sources)
        convert_stream(st, *src);
    out.flush();
    bar.clear();
    if (rep.bad > 0) {
        std::fprintf(
            stderr,
            "gexo: %zu of %zu rows failed; each is kept in the output with %s result fields\n",
            rep.bad, rep.rows, s.lay == layout::delimited ? "empty" : "nan");
        return 1;
    }
    return 0;
}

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
