// Argument errors as sentences: every one starts with "gexo: " and says what
// to give instead.
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace gexo_cli {

// An argument error found after parsing (no zone for a file without a zone
// column, an unknown encoding, ...): its message, a sentence starting with
// "gexo: ", is printed and the run ends with exit status 2.
struct argument_error {
    std::string message;
};

// The problem with the command word (the first argument), or nothing when it
// is forward, inverse, or an option (help and version included) that the
// parser handles: "gexo frwd" is an unknown command, "gexo" alone lacks one.
std::optional<std::string> command_problem(std::span<const char* const> args);

// The argument parser's message for an error (CLI11's text, which names the
// option and the problem in its own words: "--zone: At Most 1 required but
// received 2", "The following argument was not expected: --bogus", ...)
// rewritten as a sentence. `command` is "gexo forward" or "gexo inverse";
// `value_of` says what an option takes ("a zone, 1 to 19 or I to XIX"), or
// "" when there is nothing to add. A message of another form keeps its text,
// with the prefix and a full stop.
std::string argument_sentence(std::string_view message, std::string_view command,
                              const std::function<std::string(std::string_view)>& value_of);

} // namespace gexo_cli
