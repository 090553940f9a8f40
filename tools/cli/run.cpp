#include "run.h"

#include "fatal.h"
#include "platform.h"
#include "pool.h"
#include "progress.h"
#include "sink.h"
#include "source.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace gexo_cli {

namespace {

constexpr std::size_t max_messages = 100;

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

} // namespace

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

} // namespace gexo_cli
