// Datum names as people type them (the grammar is written in gexo/text.hpp).
#include "gexo/text.hpp"
#include "text/unicode.h"

namespace gx {

const datum_name* parse_datum(std::string_view t) noexcept {
    if (!text::valid_utf8(t)) return nullptr;
    t = text::trim(t);
    // The name folded (full-width to ASCII) and in lower case, as the table
    // writes it; no name is longer than the buffer.
    char name[32];
    std::size_t n = 0;
    for (std::size_t i = 0; i < t.size();) {
        const text::code_point c = text::folded_at(t, i);
        if (c.c < 0x80) {
            if (n == sizeof name) return nullptr;
            char a = static_cast<char>(c.c);
            if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
            name[n++] = a;
        } else {
            if (n + c.size > sizeof name) return nullptr;
            for (std::size_t k = 0; k < c.size; ++k)
                name[n++] = t[i + k];
        }
        i += c.size;
    }
    return find_datum_name(std::string_view(name, n));
}

} // namespace gx
