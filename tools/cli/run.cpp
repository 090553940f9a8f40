#include "run.h"

#include "fatal.h"
#include "output.h"
#include "pool.h"
#include "progress.h"
#include "sink.h"
#include "source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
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

std::string failure_of(const output& target) {
    return target.name() == "the output" ? "cannot write the output"
                                         : target.name() + ": cannot write";
}

std::string note_of(const output& target) {
    return target.replaces() ? "; " + target.name() + " is left as it was" : "";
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
    pool* workers = nullptr;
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

    // Blocks go round the workers (or are converted here with -j 1) and come
    // back in order.
    pool& workers = *st.workers;
    workers.configure(s, st.proj);
    std::string pending;
    pending.swap(first);
    bool more = true;
    while (more || !workers.empty()) {
        if (more && !workers.full()) {
            job& j = workers.acquire();
            if (!pending.empty()) {
                j.in.swap(pending);
                pending.clear();
            } else if (!in.next(j.in)) {
                workers.unacquire();
                more = false;
                continue;
            }
            workers.submit(j, true);
            continue;
        }
        deliver(workers.oldest());
        workers.release();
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
    output target(o.output, {});
    sink out(target.fd(), failure_of(target), note_of(target));
    converter conv(s, proj);
    block_result r;
    conv.run(in, r);
    for (const auto& e : r.errors) {
        const std::size_t arg = 2 * e.line + (e.column == 1 ? 1 : 2);
        std::fprintf(stderr, "gexo: argument %zu: error: %s\n", arg, e.message.c_str());
    }
    out.write(r.text);
    out.flush();
    target.commit();
    return r.errors.empty() ? 0 : 1;
}

int convert_files(const options& o, settings s, const gx::projection& proj,
                  const column_choice& columns) {
    std::vector<std::string> names = o.inputs;
    if (names.empty()) names.emplace_back("-");

    // Open everything first, so that a missing file stops the run before any output.
    std::vector<std::unique_ptr<source>> sources;
    std::vector<file_id> ids;
    std::uint64_t total = 0;
    bool sizes_known = true;
    for (const auto& n : names) {
        int fd = 0;
        if (n != "-") {
            fd = ::open(n.c_str(), O_RDONLY | O_CLOEXEC);
            if (fd < 0) throw fatal{n + ": cannot open: " + std::strerror(errno)};
        }
        const std::string name = n == "-" ? "<stdin>" : n;
        sources.push_back(std::make_unique<source>(fd, name));
        struct stat sb {};
        if (::fstat(fd, &sb) == 0 && S_ISREG(sb.st_mode)) {
            total += static_cast<std::uint64_t>(sb.st_size);
            ids.push_back({sb.st_dev, sb.st_ino, name});
        } else {
            sizes_known = false;
        }
    }
    // The output's place is checked against every input before it is opened.
    output target(o.output, ids);
    sink out(target.fd(), failure_of(target), note_of(target));
    const bool tty = ::isatty(2) != 0;
    const bool show = o.progress == "always" || (o.progress == "auto" && tty && sizes_known);
    progress_bar bar(show, sizes_known ? total : 0);
    report rep;
    rep.bar = &bar;

    unsigned threads = o.threads;
    if (threads == 0) threads = std::max(1u, std::min(16u, std::thread::hardware_concurrency()));

    // The workers end, joined, before anything they use (the run's state,
    // the output, the sources) goes.
    pool workers(threads <= 1 ? 0 : threads, threads <= 1 ? 1 : 2 * threads + 2);
    run_state st{o, s, columns, proj, out, rep, bar, 0, &workers, o.header || columns.needs_header};
    for (auto& src : sources)
        convert_stream(st, *src);
    out.flush();
    target.commit();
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
