#include "run.h"

#include "arg_errors.h"
#include "encoding.h"
#include "fatal.h"
#include "header_names.h"
#include "output.h"
#include "platform.h"
#include "plausibility.h"
#include "pool.h"
#include "progress.h"
#include "records.h"
#include "sink.h"
#include "source.h"
#include "text.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace gexo_cli {

namespace {

constexpr std::size_t max_messages = 100;

void say(const std::string& message) {
    const std::string line = printable(message) + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
}

struct report {
    progress_bar* bar = nullptr;
    std::size_t rows = 0;
    std::size_t bad = 0;
    warning_report doubts;     // rows that converted but look wrong
    bool empty_fields = false; // bad rows kept with empty result fields
    bool nan_fields = false;   // ... with nan

    void row_error(const std::string& where, std::size_t line, std::size_t col,
                   const std::string& message) {
        ++bad;
        if (bad > max_messages) return;
        bar->clear();
        say(where + ":" + std::to_string(line) + ":" + std::to_string(col) + ": error: " + message);
        if (bad == max_messages) say("gexo: further bad rows are counted but not shown");
    }
    void warning(const std::string& message) {
        bar->clear();
        say("gexo: warning: " + message);
    }
};

// A signal that came after the output was in place: the run went on to its
// end, and says so.
void say_late_signal(const output& target) {
    if (const char* sig = target.late_signal()) {
        say("gexo: " + std::string(sig) + " came after " + target.name() +
            " was complete; the run finished, and " + target.name() + " holds its whole result");
    }
}

std::string plural(std::size_t n, const char* one, const char* more) {
    return std::to_string(n) + " " + (n == 1 ? one : more);
}

std::string failure_of(const output& target) {
    return target.name() == "the output" ? "cannot write the output"
                                         : target.name() + ": cannot write";
}

std::string note_of(const output& target) {
    return target.replaces() ? "; " + target.name() + " is left as it was" : "";
}

bool ends_with(std::string_view s, std::string_view suffix) {
    return s.size() >= suffix.size() && lower(s.substr(s.size() - suffix.size())) == suffix;
}

std::size_t lines_in(std::string_view text) {
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

struct run_state {
    const options& o;
    settings base; // the layout of a file is decided per file, unless given
    bool layout_given;
    column_choice columns;
    gx::datum datum;
    encodings enc;
    sink& out;
    report& rep;
    progress_bar& bar;
    pool& workers;
    std::uint64_t bytes_done = 0;
    std::string last_header;         // the header line written last
    std::optional<encoding> out_enc; // fixed by the first input unless given
};

// A record too long to convert, which comes in pieces: copied through, then
// given the results of a bad row.
struct long_record {
    std::size_t line = 0; // where it begins, from 0 in its file
    bool tab = false;
    bool cr = false; // a carriage return before its line end
    bool held_cr = false;
    field_counter fields{',', false};
};

// One input file (or standard input) into the output.
class stream {
  public:
    stream(run_state& st, source& in) : st_(st), in_(in), s_(st.base) {
        if (!st.layout_given) {
            // Each file by its own name: *.csv comma-separated, *.tsv
            // tab-separated, anything else (standard input too) blank-separated.
            s_.lay = layout::whitespace;
            if (ends_with(in.name(), ".csv")) {
                s_.lay = layout::delimited;
                s_.delimiter = ',';
            } else if (ends_with(in.name(), ".tsv")) {
                s_.lay = layout::delimited;
                s_.delimiter = '\t';
            }
        }
        s_.header_fields = 0;
        in_.set_layout(s_.delimiter, s_.lay == layout::delimited && s_.quotes);
    }

    void run() {
        header();
        if (s_.zone == 0 && s_.col_zone == settings::no_column) {
            throw argument_error{"gexo: give the zone: -z N (" + gx::zone_range_text() +
                                 ") for the whole input, or --zone-column NAME|N for a zone in "
                                 "every row (" +
                                 printable(in_.name()) +
                                 " has no header column named 系, 系番号, 座標系 or zone" +
                                 header_hints() + ")."};
        }
        // Blocks go round the workers (or are converted here with -j 1) and
        // come back in order.
        pool& workers = st_.workers;
        workers.configure(s_, st_.datum);
        bool more = true;
        while (more || !workers.empty()) {
            if (more && !workers.full()) {
                job& j = workers.acquire();
                if (have_pending_) {
                    j.in.swap(pending_);
                    j.kind = pending_kind_;
                    have_pending_ = false;
                } else if (!in_.next(j.in, j.kind)) {
                    workers.unacquire();
                    more = false;
                    continue;
                }
                workers.submit(j, j.kind == chunk_kind::records);
                continue;
            }
            deliver(workers.oldest());
            workers.release();
        }
        if (escaped_ > 0) misfits_warning();
        if (unmappable_ > 0) {
            st_.rep.warning(in_.name() + ": " + std::to_string(unmappable_) +
                            (unmappable_ == 1 ? " character has" : " characters have") +
                            " no CP932 code and " + (unmappable_ == 1 ? "was" : "were") +
                            " written as '?'");
        }
    }

  private:
    bool next_chunk() {
        if (!in_.next(pending_, pending_kind_)) {
            if (first_chunk_) encodings_of({});
            first_chunk_ = false;
            return false;
        }
        if (first_chunk_) {
            first_chunk_ = false;
            encodings_of(pending_);
            // A byte-order mark is kept at the start of the output only.
            if (pending_.compare(0, utf8_bom.size(), utf8_bom) == 0) {
                if (st_.out.written() == 0 && st_.enc.keep_bom && s_.out_enc == encoding::utf8) {
                    st_.out.write(utf8_bom);
                }
                pending_.erase(0, utf8_bom.size());
                st_.bytes_done += utf8_bom.size();
            }
        }
        have_pending_ = true;
        return true;
    }

    // The encodings of this input (as asked, or as its first chunk shows)
    // and of the output (as asked, or the first input's).
    void encodings_of(std::string_view first) {
        const detection found = detect_encoding(first, first.size() < block_bytes);
        if (found.utf16) {
            throw fatal{printable(in_.name()) +
                        (found.utf16_bom ? ": the file is UTF-16 (it starts with UTF-16's "
                                           "byte-order mark)"
                                         : ": the file looks like UTF-16 without a byte-order "
                                           "mark (every other byte is 0)") +
                        ", as spreadsheets save \"Unicode text\", which gexo does not read: save "
                        "it as CSV, in UTF-8 or in Shift_JIS (CP932)"};
        }
        s_.in_enc = found.bom ? encoding::utf8 : st_.enc.in.value_or(found.enc);
        const bool utf8 = s_.in_enc == encoding::utf8;
        if (found.bom) {
            why_ = "read as UTF-8, as its byte-order mark says";
        } else if (st_.enc.in) {
            why_ = std::string("read as ") + (utf8 ? "UTF-8" : "Shift_JIS (CP932)") +
                   ", as --encoding says";
        } else if (utf8 && found.utf8_by_characters()) {
            why_ = "read as UTF-8, as its first " + plural(first.size(), "byte", "bytes") +
                   " are mostly UTF-8 (" + std::to_string(found.utf8_characters) +
                   " characters of several bytes, " + plural(found.not_utf8, "byte", "bytes") +
                   " neither UTF-8 nor CESU-8)";
        } else if (found.mixed()) {
            // Neither fits all of the start: which fits better (the
            // warning about the bytes that do not fit tells it).
            const std::size_t misfit = utf8 ? found.not_utf8 : found.not_cp932;
            const std::size_t other = utf8 ? found.not_cp932 : found.not_utf8;
            why_ = std::string("read as ") + (utf8 ? "UTF-8" : "Shift_JIS (CP932)") +
                   ", as all but " + std::to_string(misfit) + " of its first " +
                   plural(first.size(), "byte", "bytes") + " fit it, and " + std::to_string(other) +
                   " would not fit " + (utf8 ? "Shift_JIS" : "UTF-8");
        } else if (utf8) {
            why_ = first.size() < block_bytes
                       ? "read as UTF-8, as all of it is valid UTF-8"
                       : "read as UTF-8, as its first " + std::to_string(first.size()) +
                             " bytes are valid UTF-8";
        } else {
            why_ = "read as Shift_JIS (CP932), as its start is valid Shift_JIS and not UTF-8";
        }
        if (!st_.out_enc) {
            st_.out_enc = st_.enc.out.value_or(s_.in_enc);
            if (st_.enc.bom && *st_.out_enc == encoding::utf8 && st_.out.written() == 0) {
                st_.out.write(utf8_bom);
            }
        }
        s_.out_enc = *st_.out_enc;
        long_decoder_.emplace(s_.in_enc);
        long_encoder_.emplace(s_.in_enc, s_.out_enc);
    }

    // Text of the input, decoded (encoding.h); stray bytes counted when
    // the text is used (not only looked at).
    std::string decoded(std::string_view text, bool count = true) {
        text_decoder d(s_.in_enc);
        std::string buffer;
        std::string out(d.decode_into(text, buffer, true));
        if (count) count_misfits(d.escaped(), out);
        return out;
    }

    // Stray bytes of the input: how many, and the first's line.
    void count_misfits(std::size_t n, std::string_view text, std::size_t line = 0) {
        if (n == 0) return;
        if (escaped_ == 0) {
            misfit_line_ = line_base_ + line + lines_in(text.substr(0, first_escape(text)));
        }
        escaped_ += n;
    }

    // Text inside written out, in the output's encoding.
    void write_text(std::string_view text) {
        if (s_.out_enc == encoding::utf8 && first_escape(text) == text.size()) {
            st_.out.write(text);
            return;
        }
        text_encoder e(s_.in_enc, s_.out_enc);
        std::string out;
        e.encode(text, out, true);
        replaced_ += e.replaced();
        unmappable_ += e.unmappable();
        st_.out.write(out);
    }

    // Copies text that needs no conversion (lines before the header); the
    // last line of the input gets a line end, as converted lines do.
    void pass(std::string_view text) {
        const std::string t = decoded(text);
        write_text(t);
        line_base_ += lines_in(text);
        st_.bytes_done += text.size();
        if (!text.empty() && text.back() != '\n') {
            st_.out.write("\n");
            ++line_base_;
        }
    }

    // --skip-lines: the first lines of the input copied as they are, neither
    // header nor rows.
    void skip_lines() {
        auto left = static_cast<std::size_t>(st_.o.skip_lines);
        while (left > 0 && (have_pending_ || next_chunk())) {
            if (pending_kind_ != chunk_kind::records) {
                // A piece of a line longer than a block: copied through.
                const std::size_t lines = lines_in(pending_);
                copy_piece(pending_, pending_kind_);
                st_.bytes_done += pending_.size();
                line_base_ += lines;
                left -= std::min(left, lines);
                pending_.clear();
                have_pending_ = false;
                continue;
            }
            std::size_t end = 0;
            while (left > 0 && end < pending_.size()) {
                const std::size_t nl = pending_.find('\n', end);
                end = nl == std::string::npos ? pending_.size() : nl + 1;
                --left;
            }
            pass(std::string_view(pending_).substr(0, end));
            pending_.erase(0, end);
            have_pending_ = !pending_.empty();
        }
    }

    // The header: the first line that is neither blank nor a comment, when
    // asked for (-H, --columns with names) or when it names the default
    // columns. The lines before it are copied.
    void header() {
        skip_lines();
        const column_choice& c = st_.columns;
        const bool wanted = st_.o.header || c.needs_header;
        const bool probe = !wanted && c.wanted[0].empty() && c.wanted[1].empty();
        const auto numbered = [this, &c] { default_columns(c, s_); };
        if (!wanted && !probe) {
            numbered();
            if (!have_pending_) next_chunk();
            return;
        }
        const bool quoting = s_.lay == layout::delimited && s_.quotes;
        while (have_pending_ || next_chunk()) {
            if (pending_kind_ != chunk_kind::records) {
                return too_long_for_header(wanted, numbered);
            }
            std::size_t pos = 0;
            while (pos < pending_.size()) {
                bool unclosed = false;
                const std::size_t end = record_end(pending_, pos, s_.delimiter, quoting, unclosed);
                const std::size_t next = end < pending_.size() ? end + 1 : end;
                const std::string_view record = std::string_view(pending_).substr(pos, end - pos);
                std::string_view line = record;
                if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
                if (line.size() <= max_record_bytes && is_pass_line(line)) {
                    pos = next;
                    continue;
                }
                pass(std::string_view(pending_).substr(0, pos));
                if (line.size() > max_record_bytes) {
                    pending_.erase(0, pos);
                    return too_long_for_header(wanted, numbered);
                }
                pending_.erase(0, pos);
                found_header(wanted, record.size(), next - pos);
                have_pending_ = !pending_.empty();
                return;
            }
            pass(pending_);
            pending_.clear();
            have_pending_ = false;
        }
        numbered();
    }

    // The first line that is neither blank nor a comment, at the start of
    // pending_ (size bytes, next with its line end): the header when asked
    // for or when it names the columns.
    void found_header(bool wanted, std::size_t size, std::size_t next) {
        const column_choice& c = st_.columns;
        const std::string_view record = std::string_view(pending_).substr(0, size);
        // Names are matched in UTF-8, whatever the file's encoding.
        const std::string record_text = decoded(record, false);
        std::string_view name_line = record_text;
        if (!name_line.empty() && name_line.back() == '\r') name_line.remove_suffix(1);
        settings probed = s_;
        header_line_ = line_base_ + 1;
        header_misfits_ = first_escape(record_text) < record_text.size();
        const std::string where = in_.name() + ":" + std::to_string(header_line_);
        bool is_header = wanted;
        if (!wanted) {
            is_header = resolve_columns(c, name_line, probed, where, true);
        } else {
            try {
                resolve_columns(c, name_line, probed, where);
            } catch (const fatal& f) {
                find_later_header(next);
                throw fatal{f.message + header_hints()};
            }
        }
        if (!is_header) {
            default_columns(c, s_);
            find_later_header(next);
            if (!later_header_.empty() && s_.zone != 0) {
                st_.rep.warning(where + ": not a header, so columns " +
                                std::to_string(s_.col_a + 1) + " and " +
                                std::to_string(s_.col_b + 1) + " are read" + header_hints());
            }
            return;
        }
        resolve_columns(c, name_line, s_, where);
        decoded(record); // its stray bytes counted
        zone_hint(name_line);
        // Several files of one table: their header is written once.
        std::string h;
        text_encoder e(s_.in_enc, s_.out_enc);
        e.encode(header_output(s_, record_text), h, true);
        replaced_ += e.replaced();
        unmappable_ += e.unmappable();
        if (h != st_.last_header) st_.out.write(h);
        st_.last_header = h;
        if (s_.lay == layout::delimited) {
            s_.header_fields = split_fields(name_line, s_).size();
        }
        line_base_ += lines_in(record) + 1;
        st_.bytes_done += next;
        pending_.erase(0, next);
    }

    // A line after the first that names the columns as a header would (a
    // title row above the header, as spreadsheet exports have): looked for in
    // the next few lines of pending_ after `from`.
    void find_later_header(std::size_t from) {
        const column_choice& c = st_.columns;
        if (!c.wanted[0].empty() && all_digits_pair(c)) return;
        std::size_t pos = from;
        std::size_t line = header_line_ + 1;
        for (int k = 0; k < 20 && pos < pending_.size(); ++k) {
            const std::size_t nl = pending_.find('\n', pos);
            const std::size_t end = nl == std::string::npos ? pending_.size() : nl;
            std::string_view raw = std::string_view(pending_).substr(pos, end - pos);
            if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
            if (!is_pass_line(raw) && raw.size() <= 4096) {
                const std::string text = decoded(raw, false);
                settings probed = s_;
                if (resolve_columns(c, text, probed, "", true)) {
                    later_header_ = std::to_string(line);
                    skip_hint_ = line - 1;
                    return;
                }
            }
            pos = end + 1;
            ++line;
        }
    }

    static bool all_digits_pair(const column_choice& c) {
        const auto digits = [](const std::string& t) {
            return !t.empty() && t.find_first_not_of("0123456789") == std::string::npos;
        };
        return digits(c.wanted[0]) && digits(c.wanted[1]);
    }

    // What a message about a header that was not found adds: a later line
    // that would be the header, and the encoding when the line holds bytes
    // that do not fit it.
    std::string header_hints() const {
        std::string h;
        if (!later_header_.empty()) {
            h += "; line " + later_header_ + " names the columns: give --skip-lines " +
                 std::to_string(skip_hint_) + " to skip the lines above it";
        }
        if (header_misfits_) {
            const bool utf8 = s_.in_enc == encoding::utf8;
            h += std::string("; line ") + std::to_string(header_line_) +
                 " holds bytes that are not " + (utf8 ? "UTF-8" : "Shift_JIS") + ": the file was " +
                 why_ +
                 (st_.enc.in ? ""
                  : utf8     ? "; if it is Shift_JIS, give --encoding cp932"
                             : "; if it is UTF-8, give --encoding utf-8");
        }
        return h;
    }

    // A line too long to be a header where one is looked for: an error when
    // one is needed, else there is none and the line is a bad row.
    template <class F> void too_long_for_header(bool wanted, const F& numbered) {
        if (wanted) {
            throw fatal{printable(in_.name()) + ":" + std::to_string(line_base_ + 1) +
                        ": error: the header line is longer than 1 MiB"};
        }
        numbered();
        have_pending_ = !pending_.empty();
    }

    // -z, and a header column that looks like zones: say which one is used.
    void zone_hint(std::string_view header) {
        if (s_.zone == 0 || s_.col_zone != settings::no_column || !st_.columns.zone.empty()) {
            return;
        }
        for (const field& f : split_fields(header, s_)) {
            if (role_of(f.text) == column_role::zone) {
                st_.rep.warning(in_.name() + ": the column " + excerpt(f.text) +
                                " looks like zones, but -z gives zone " +
                                std::string(gx::zone(s_.zone).roman()) +
                                " to every row; give --zone-column " + excerpt(f.text) +
                                " (without -z) to take each row's zone from it");
                return;
            }
        }
    }

    void deliver(job& j) {
        if (j.kind == chunk_kind::records) {
            for (const auto& e : j.out.errors) {
                st_.rep.row_error(in_.name(), line_base_ + e.line + 1, e.column, e.message);
            }
            for (const auto& w : j.out.warnings) {
                st_.rep.doubts.add(printable(in_.name()) + ":" +
                                       std::to_string(line_base_ + w.line + 1),
                                   w.message);
            }
            if (j.out.escaped > 0 && escaped_ == 0) {
                misfit_line_ = line_base_ + j.out.invalid_line;
            }
            escaped_ += j.out.escaped;
            replaced_ += j.out.replaced;
            unmappable_ += j.out.unmappable;
            st_.rep.rows += j.out.rows;
            if (!j.out.errors.empty()) note_bad();
            line_base_ += j.out.lines;
            st_.out.write(j.out.text);
        } else {
            deliver_long(j.in, j.kind);
        }
        st_.bytes_done += j.in.size();
        st_.bar.update(st_.bytes_done, st_.rep.rows);
    }

    // A piece of a long record, written as it is in the output's encoding.
    // Pieces may cut a character: the decoders keep it for the next.
    void copy_piece(std::string_view text, chunk_kind kind) {
        const bool last = kind == chunk_kind::long_tail;
        std::string t;
        const std::size_t before = long_decoder_->escaped();
        long_decoder_->decode(text, t, last);
        count_misfits(long_decoder_->escaped() - before, t);
        if (s_.only_results) return;
        std::string o;
        const std::size_t r = long_encoder_->replaced(), u = long_encoder_->unmappable();
        long_encoder_->encode(t, o, last);
        replaced_ += long_encoder_->replaced() - r;
        unmappable_ += long_encoder_->unmappable() - u;
        st_.out.write(o);
    }

    void deliver_long(std::string_view piece, chunk_kind kind) {
        long_record& r = long_;
        if (kind == chunk_kind::long_head) {
            r = long_record{};
            r.line = line_base_;
            r.fields = field_counter(s_.delimiter, s_.lay == layout::delimited && s_.quotes);
        }
        if (kind == chunk_kind::long_tail && !piece.empty() && piece.back() == '\n') {
            piece.remove_suffix(1);
        }
        std::string text;
        if (r.held_cr) text += '\r';
        text.append(piece);
        r.held_cr = false;
        if (kind != chunk_kind::long_tail && !text.empty() && text.back() == '\r') {
            // Perhaps the first half of a CRLF line end.
            text.pop_back();
            r.held_cr = true;
        }
        bool crlf = false;
        if (kind == chunk_kind::long_tail && !text.empty() && text.back() == '\r') {
            text.pop_back();
            crlf = true;
        }
        r.tab = r.tab || text.find('\t') != std::string::npos;
        r.cr = r.cr || text.find('\r') != std::string::npos;
        r.fields.feed(text);
        const std::size_t lines = lines_in(text);
        copy_piece(text, kind);
        line_base_ += lines;
        if (kind != chunk_kind::long_tail) return;
        std::string message = too_long_message;
        if (r.cr) message += " (the line holds a carriage return: do its lines end with CR alone?)";
        ++st_.rep.rows;
        st_.rep.row_error(in_.name(), r.line + 1, 1, message);
        st_.out.write(bad_row_results(s_, r.fields.fields(), r.tab));
        st_.out.write(crlf ? "\r\n" : "\n");
        line_base_ += 1;
        note_bad();
    }

    // What the summary says bad rows look like in this output.
    void note_bad() {
        (s_.lay == layout::delimited && !s_.nan_for_bad ? st_.rep.empty_fields
                                                        : st_.rep.nan_fields) = true;
    }

    // Bytes that are not text in the input's encoding: how many, where the
    // first is, what became of them and why the file was read so.
    void misfits_warning() {
        const bool utf8 = s_.in_enc == encoding::utf8;
        std::string fate;
        if (s_.in_enc == s_.out_enc) {
            fate = "copied as read";
        } else if (s_.out_enc == encoding::utf8) {
            fate = "written as U+FFFD, the replacement character " + std::string(utf8_fffd);
        } else {
            fate = "written as '?'";
        }
        std::string m = in_.name() + ":" + std::to_string(misfit_line_ + 1) + ": " +
                        plural(escaped_, "byte is", "bytes are") + " not " +
                        (utf8 ? "UTF-8" : "Shift_JIS (CP932)") +
                        " text (the first on this line); " + fate + ". The file was " + why_;
        if (!st_.enc.in) {
            m += utf8 ? "; if it is Shift_JIS, give --encoding cp932"
                      : "; if it is UTF-8, give --encoding utf-8";
        }
        st_.rep.warning(m);
    }

    static constexpr const char* utf8_fffd = "\xEF\xBF\xBD";

    run_state& st_;
    source& in_;
    settings s_;
    std::string why_;             // why the input is read in its encoding, for messages
    std::size_t escaped_ = 0;     // bytes of the input that are not text in its encoding
    std::size_t misfit_line_ = 0; // the first's line, from 0
    std::size_t replaced_ = 0;    // ... written as U+FFFD or '?'
    std::size_t unmappable_ = 0;  // characters written as '?'
    std::optional<text_decoder> long_decoder_; // for the pieces of long records
    std::optional<text_encoder> long_encoder_;
    std::string pending_; // a chunk read, not yet handed to the workers
    chunk_kind pending_kind_ = chunk_kind::records;
    bool have_pending_ = false;
    bool first_chunk_ = true;
    std::size_t line_base_ = 0;   // lines of the file before the block delivered next
    std::size_t header_line_ = 0; // the line looked at as the header, from 1
    bool header_misfits_ = false; // it holds bytes that do not fit the encoding
    std::string later_header_;    // a later line that would be the header
    std::size_t skip_hint_ = 0;   // the --skip-lines that makes it the header
    long_record long_;
};

} // namespace

encodings parse_encodings(const options& o) {
    encodings e;
    if (o.encoding != "auto") {
        e.in = parse_encoding(o.encoding);
        if (!e.in) {
            throw argument_error{"gexo: unknown encoding " + excerpt(o.encoding) +
                                 " for --encoding; give auto, utf-8 or cp932 (also called "
                                 "shift_jis, sjis, windows-31j)."};
        }
    }
    if (o.output_encoding == "same") return e;
    e.keep_bom = false;
    const std::string name = lower(o.output_encoding);
    if (name == "utf-8-bom" || name == "utf8-bom" || name == "utf-8-sig") {
        e.out = encoding::utf8;
        e.bom = true;
        return e;
    }
    e.out = parse_encoding(o.output_encoding);
    if (!e.out) {
        throw argument_error{"gexo: unknown encoding " + excerpt(o.output_encoding) +
                             " for --output-encoding; give same, utf-8, utf-8-bom or cp932."};
    }
    return e;
}

int convert_values(const options& o, settings s, gx::datum datum) {
    const bool fwd = s.dir == direction::forward;
    const char* pair = fwd ? (s.en_order ? "LON LAT" : "LAT LON") : (s.en_order ? "Y X" : "X Y");
    if (o.values.size() % 2 != 0) {
        say("gexo: the values come in pairs (" + std::string(pair) + "); " +
            std::to_string(o.values.size()) +
            (o.values.size() == 1 ? " value was given." : " values were given."));
        return 2;
    }
    if (s.zone == 0) {
        throw argument_error{"gexo: give the zone with -z (" + gx::zone_range_text() + ")."};
    }
    s.lay = layout::delimited;
    s.delimiter = '\x1f';
    s.quotes = false;
    s.out_separator = ' ';
    s.only_results = true;
    s.nan_for_bad = true;
    s.col_a = s.en_order ? 1 : 0;
    s.col_b = s.en_order ? 0 : 1;
    s.col_zone = settings::no_column;
    s.in_enc = encoding::utf8;
    s.out_enc = parse_encodings(o).out.value_or(encoding::utf8);
    std::string in;
    for (std::size_t i = 0; i < o.values.size(); i += 2) {
        for (std::size_t k = i; k < i + 2; ++k) {
            if (o.values[k].find_first_of("\n\r\x1f") != std::string::npos) {
                say("gexo: argument " + std::to_string(k + 1) +
                    ": a value cannot hold a line break.");
                return 2;
            }
        }
        // A value typed on a Shift_JIS terminal (36度06分13.5秒) reads as on a UTF-8 one.
        for (std::size_t k = i; k < i + 2; ++k) {
            const std::string& v = o.values[k];
            const bool sjis = valid_utf8_prefix(v) != v.size() && valid_cp932_prefix(v) == v.size();
            in += sjis ? cp932_to_utf8(v) : v;
            in += k == i ? '\x1f' : '\n';
        }
    }
    output target(o.output, {});
    sink out(target.fd(), failure_of(target), note_of(target));
    converter conv(s, datum);
    block_result r;
    conv.run(in, r);
    // The row of value pair k is line k; its first value is at column 1.
    const auto argument = [](std::size_t line, bool first) { return 2 * line + (first ? 1 : 2); };
    for (const auto& e : r.errors) {
        say("gexo: argument " + std::to_string(argument(e.line, e.column == 1)) +
            ": error: " + e.message);
    }
    warning_report doubts;
    for (const auto& w : r.warnings) {
        doubts.add("gexo: arguments " + std::to_string(argument(w.line, true)) + " and " +
                       std::to_string(argument(w.line, false)),
                   w.message);
    }
    out.write(r.text);
    out.flush();
    target.commit();
    const std::string warned = doubts.text(r.rows);
    std::fwrite(warned.data(), 1, warned.size(), stderr);
    say_late_signal(target);
    return r.errors.empty() ? 0 : 1;
}

int convert_files(const options& o, settings s, gx::datum datum, const column_choice& columns) {
    const encodings enc = parse_encodings(o);
    std::vector<std::string> names = o.inputs;
    if (names.empty()) names.emplace_back("-");

    // Every input is looked at first, so that a missing file stops the run
    // before any output, and the output can be checked against them all.
    // Files are then opened one at a time, each in its turn (there may be
    // more than the system lets a process hold open); a FIFO is not opened
    // before its turn (that waits for its writer).
    std::vector<std::unique_ptr<source>> sources;
    std::vector<file_id> ids;
    std::uint64_t total = 0;
    bool sizes_known = true;
    for (const auto& n : names) {
        const std::string name = n == "-" ? "<stdin>" : n;
        platform::file_facts f;
        if (n == "-") {
            sources.push_back(std::make_unique<source>(0, name));
            if (platform::regular_file(0, f)) {
                total += f.size;
                ids.push_back({f.device, f.inode, name});
            } else {
                sizes_known = false;
                if (platform::pipe_facts(0, f)) ids.push_back({f.device, f.inode, name, true});
            }
            continue;
        }
        if (platform::pipe_facts(n, f)) {
            sources.push_back(std::make_unique<source>(n));
            ids.push_back({f.device, f.inode, name, true});
            sizes_known = false;
            continue;
        }
        const int fd = platform::open_read(n);
        if (fd < 0) throw fatal{printable(n) + ": cannot open: " + std::strerror(errno)};
        if (platform::regular_file(fd, f)) {
            platform::close(fd);
            sources.push_back(std::make_unique<source>(n));
            total += f.size;
            ids.push_back({f.device, f.inode, name});
        } else {
            // A device, say: kept open.
            sources.push_back(std::make_unique<source>(fd, name));
            sizes_known = false;
            if (platform::pipe_facts(fd, f)) ids.push_back({f.device, f.inode, name, true});
        }
    }
    // The output's place is checked against every input before it is opened.
    output target(o.output, ids);
    sink out(target.fd(), failure_of(target), note_of(target));
    const bool tty = platform::is_terminal(2);
    const bool show = o.progress == "always" || (o.progress == "auto" && tty && sizes_known);
    progress_bar bar(show, sizes_known ? total : 0);
    report rep;
    rep.bar = &bar;

    unsigned threads = o.threads;
    if (threads == 0) threads = std::max(1u, std::min(16u, std::thread::hardware_concurrency()));
    // A worker thread costs a few MiB (its stack, two blocks in flight and
    // its converter's arrays, more for long lines), and the program itself
    // about 40: under a limit on the address space, one thread for every 16
    // MiB of it beyond 40.
    if (const std::uint64_t limit = platform::memory_limit(); limit > 0) {
        const std::uint64_t mib = std::min<std::uint64_t>(limit >> 20, 1u << 24);
        const auto fits = static_cast<unsigned>(mib > 40 ? (mib - 40) / 16 : 0);
        if (threads > std::max(fits, 1u)) {
            rep.warning("the memory limit (" + std::to_string(limit >> 20) +
                        " MiB) leaves room for " +
                        plural(std::max(fits, 1u), "worker thread", "worker threads") + ", not " +
                        std::to_string(threads) + "; converting with " +
                        std::to_string(std::max(fits, 1u)));
            threads = std::max(fits, 1u);
        }
    }

    // The workers end, joined, before anything they use (the run's state,
    // the output, the sources) goes.
    pool workers(threads <= 1 ? 0 : threads, threads <= 1 ? 1 : 2 * threads + 2);
    if (workers.refused()) {
        const std::size_t got = workers.started();
        rep.warning("the system would not start " +
                    plural(threads, "worker thread", "worker threads") + " (" +
                    workers.refused().message() + ": a memory or process limit?); converting " +
                    (got == 0 ? "on the main thread alone"
                              : "with " + plural(got, "thread", "threads") + ", leaving room"));
    }
    run_state st{o,           s,     !o.delimiter.empty() || o.csv,
                 columns,     datum, enc,
                 out,         rep,   bar,
                 workers,     0,     {},
                 std::nullopt};
    for (auto& src : sources)
        stream(st, *src).run();
    if (workers.short_of_memory()) {
        rep.warning("memory ran short for " +
                    plural(workers.started(), "worker thread", "worker threads") +
                    " (a memory limit?); the rest was converted on the main thread alone (-j 1 "
                    "does so from the start)");
    }
    out.flush();
    target.commit();
    bar.clear();
    const std::string warned = rep.doubts.text(rep.rows);
    std::fwrite(warned.data(), 1, warned.size(), stderr);
    if (rep.bad > 0) {
        say("gexo: " + std::to_string(rep.bad) + " of " + std::to_string(rep.rows) +
            " rows failed; each is kept in the output with " +
            (rep.empty_fields && rep.nan_fields ? "empty or nan"
             : rep.nan_fields                   ? "nan"
                                                : "empty") +
            " result fields");
    }
    say_late_signal(target);
    return rep.bad > 0 ? 1 : 0;
}

} // namespace gexo_cli
