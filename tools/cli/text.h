// Text for messages: always valid UTF-8, whatever bytes the input holds.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace gexo_cli {

// The text with every byte that is not part of a valid UTF-8 character, and
// every control character, written as \xNN (a tab as \t); the escape of a
// byte of an input that is not text in its encoding (encoding.h) is shown as
// that byte, \xNN.
std::string printable(std::string_view text);

// The text for a message, quoted: 'text', printable; longer than `limit`
// characters, its first `limit` characters (never part of one) and "...".
std::string excerpt(std::string_view text, std::size_t limit = 40);

// Length of the valid UTF-8 character at the start of s (1 to 4), or 0 when
// s does not start with one.
std::size_t utf8_length(std::string_view s);

} // namespace gexo_cli
