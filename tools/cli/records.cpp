/*
 * Finds where records end in text that may quote fields with double quotes, where a line feed
 * inside a quoted field does not end its record. record_scanner carries its quote state from one
 * call to the next, so a block can be scanned in slices. field_counter follows the same quoting
 * rules byte by byte to count the delimiters outside quotes. record_end looks forward from one
 * position and uses a scanner only when the first line holds a quote.
 */
#include "records.h"

#include <cstring>
#include <string_view>

namespace gexo_cli {

namespace {

const char* find(const char* p, char c, std::size_t n) {
    return static_cast<const char*>(std::memchr(p, c, n));
}

const char* find_last(const char* p, char c, std::size_t n) {
#if defined(__GLIBC__)
    return static_cast<const char*>(::memrchr(p, c, n));
#else
    // memrchr is a GNU extension (not in the Windows C runtime).
    const std::size_t at = std::string_view(p, n).rfind(c);
    return at == std::string_view::npos ? nullptr : p + at;
#endif
}

} // namespace

// Whether the quote at data[quote] begins its field: only blanks between it
// and the delimiter or line feed before it; at `start`, where this scan began,
// the state the previous scan left.
bool record_scanner::opens(const char* data, std::size_t start, std::size_t quote) const {
    for (std::size_t i = quote; i > start; --i) {
        const char c = data[i - 1];
        if (c == delimiter_ || c == '\n') return true;
        if (c != ' ' && c != '\t') return false;
    }
    return fresh_;
}

template <bool first>
std::size_t record_scanner::scan(const char* data, std::size_t from, std::size_t to) {
    std::size_t found = npos;
    std::size_t p = from;
    if (quote_pending_ && p < to) {
        // The quote that ended the previous scan: "" or the closing quote.
        quote_pending_ = false;
        // A second quote right after it means the pair "" stands for one quote, so the scan is
        // still inside the field.
        if (data[p] == '"') {
            ++p;
        } else {
            in_quotes_ = false;
            fresh_ = false;
        }
    }
    while (p < to) {
        if (in_quotes_) {
            const char* q = find(data + p, '"', to - p);
            if (q == nullptr) return found;
            const auto qi = static_cast<std::size_t>(q - data);
            // A quote on the last byte cannot be told yet from the start of "". The next call's
            // first byte decides.
            if (qi + 1 == to) {
                quote_pending_ = true;
                return found;
            }
            if (data[qi + 1] == '"') {
                p = qi + 2;
            } else {
                in_quotes_ = false;
                fresh_ = false;
                p = qi + 1;
            }
            continue;
        }
        // Outside quotes, line feeds are looked for only up to the next quote (qi), or up to `to`
        // when there is none. With quoting off, that means the whole range.
        const char* q = quotes_ ? find(data + p, '"', to - p) : nullptr;
        const std::size_t qi = q != nullptr ? static_cast<std::size_t>(q - data) : to;
        if constexpr (first) {
            if (const char* nl = find(data + p, '\n', qi - p)) {
                fresh_ = true;
                return static_cast<std::size_t>(nl - data);
            }
        } else {
            // last_end keeps the latest line feed and goes on past the quote, because a later one
            // may still end a record.
            if (const char* nl = find_last(data + p, '\n', qi - p)) {
                found = static_cast<std::size_t>(nl - data);
            }
        }
        if (q == nullptr) {
            // The state where the scan stops: from the bytes before `to`.
            for (std::size_t i = to; i > p; --i) {
                const char c = data[i - 1];
                if (c == delimiter_ || c == '\n') {
                    fresh_ = true;
                    break;
                }
                if (c != ' ' && c != '\t') {
                    fresh_ = false;
                    break;
                }
            }
            return found;
        }
        // The quote opens a field only after blanks since the field began. Otherwise it is an
        // ordinary byte and the scan stays outside quotes.
        in_quotes_ = opens(data, p, qi);
        fresh_ = false;
        p = qi + 1;
    }
    return found;
}

// Both variants are instantiated here because the template's body is only in this file, while the
// header's inline wrappers call it.
template std::size_t record_scanner::scan<true>(const char*, std::size_t, std::size_t);
template std::size_t record_scanner::scan<false>(const char*, std::size_t, std::size_t);

void field_counter::feed(std::string_view piece) {
    for (const char c : piece) {
        if (in_quotes_) {
            // Inside quotes, a quote is held as pending until the next byte shows whether it is ""
            // or the closing quote. The byte after a closing quote falls through and is counted.
            // For example, a,"b,c",d counts 2 delimiters, so 3 fields.
            if (!quote_pending_) {
                quote_pending_ = c == '"';
                continue;
            }
            quote_pending_ = false;
            if (c == '"') continue; // "" inside quotes
            in_quotes_ = false;     // the closing quote was the one before
            fresh_ = false;
        }
        if (c == delimiter_) {
            ++delimiters_;
            fresh_ = true;
        } else if (c == '"' && quotes_ && fresh_) {
            in_quotes_ = true;
        } else if (c != ' ' && c != '\t') {
            fresh_ = false;
        }
    }
}

std::size_t record_end(std::string_view data, std::size_t pos, char delimiter, bool quotes,
                       bool& unclosed) {
    unclosed = false;
    const char* const d = data.data();
    const char* nl = find(d + pos, '\n', data.size() - pos);
    const std::size_t end = nl != nullptr ? static_cast<std::size_t>(nl - d) : data.size();
    // When no quote comes before the first line feed, that line feed ends the record.
    if (!quotes || find(d + pos, '"', end - pos) == nullptr) return end;
    record_scanner scan(delimiter, true);
    const std::size_t e = scan.first_end(d, pos, data.size());
    if (e != record_scanner::npos) return e;
    // The data ran out before any record end. A quote pending at the very end counts as closing,
    // so unclosed is set only when a field is still open.
    unclosed = scan.in_quotes();
    return data.size();
}

} // namespace gexo_cli
