/*
 * Turns the command-line parser's error messages into single sentences that start with "gexo:".
 * command_problem checks the first argument before parsing: it must be a known command or start
 * with a dash. argument_sentence matches a parser message against a fixed set of forms and cuts
 * the option name and values out of it by substring. It then rebuilds a sentence and adds the
 * option's value description from value_of when that is not empty. A message that matches no form
 * is passed through printable, lowercased at the front and given a full stop.
 */
#include "arg_errors.h"

#include "text.h"

#include <vector>

namespace gexo_cli {

namespace {

constexpr std::string_view commands_text =
    "the commands are 'gexo forward' (latitude and longitude to X and Y) and 'gexo inverse' "
    "(X and Y to latitude and longitude); 'gexo --help' shows more";

std::string ends_sentence(std::string s) {
    // Trailing blanks and newlines go before the check, so "bad\n" becomes "bad." and "why?" is
    // kept as is. An empty string becomes ".".
    while (!s.empty() && (s.back() == ' ' || s.back() == '\n'))
        s.pop_back();
    if (s.empty() || (s.back() != '.' && s.back() != '?' && s.back() != '!')) s += '.';
    return s;
}

// "a,b,c" as "a, b or c".
std::string alternatives(const std::string& list) {
    std::vector<std::string> items;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = list.find(',', start);
        // On the last item comma is npos, so substr takes everything to the end: "a,b,c" gives a,
        // b and c. A list with no comma gives one item, returned unchanged.
        items.push_back(list.substr(start, comma - start));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    std::string out;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0) out += i + 1 == items.size() ? " or " : ", ";
        out += items[i];
    }
    return out;
}

constexpr std::size_t npos = std::string::npos;

// s = head + the rest: sets rest.
bool between(const std::string& s, std::string_view head, std::string_view, std::string& rest) {
    // rest is set only on a match, so after a failed test it keeps whatever it held before.
    if (s.compare(0, head.size(), head) != 0) return false;
    rest = s.substr(head.size());
    return true;
}

bool digits_first(const std::string& s) {
    return !s.empty() && s.front() >= '0' && s.front() <= '9';
}

// A bound as the parser prints it, "0" or "1.000000", without trailing zeros.
std::string bound(std::string b) {
    // Zeros are stripped only when there is a point, so "10" stays "10". "1.000000" becomes "1"
    // and "0.500" becomes "0.5".
    if (b.find('.') != npos) {
        while (b.back() == '0')
            b.pop_back();
        if (b.back() == '.') b.pop_back();
    }
    return b;
}

std::string shown(const std::string& text) {
    std::string out(1, '\'');
    out += printable(text);
    out += '\'';
    return out;
}

} // namespace

std::optional<std::string> command_problem(std::span<const char* const> args) {
    if (args.size() < 2) {
        return ends_sentence("gexo: give a command: " + std::string(commands_text));
    }
    const std::string_view first = args[1];
    // A first argument starting with a dash, such as --help, is left to the parser. An empty first
    // argument counts as an unknown command.
    if (first == "forward" || first == "inverse" || (!first.empty() && first.front() == '-')) {
        return std::nullopt;
    }
    return ends_sentence("gexo: unknown command " + shown(std::string(first)) + "; " +
                         std::string(commands_text));
}

std::string argument_sentence(std::string_view message, std::string_view command,
                              const std::function<std::string(std::string_view)>& value_of) {
    const std::string m(message);
    std::string help(1, '\'');
    help += command;
    help += " --help' lists the options";
    const auto takes = [&](const std::string& option) {
        const std::string v = value_of(option);
        return v.empty() ? std::string() : " (" + v + ")";
    };
    // The parser's messages are "OPTION: TEXT" or sentences of a few fixed
    // forms; OPTION is the option's name, as it was declared.
    const std::size_t colon = m.find(": ");
    // "--zone: Value 20 not in range 1 to 19" gives option "--zone" and text "Value 20 not in
    // range 1 to 19".
    const bool named = colon != std::string::npos && colon > 0 &&
                       m.find(' ') >= colon; // "--zone: ...", not "Could not convert: ..."
    const std::string option = named ? m.substr(0, colon) : std::string();
    const std::string text = named ? m.substr(colon + 2) : m;
    std::string v1, v2, v3;
    if (named && between(text, "At Most ", "", v1) && v1.find(" required but received ") != npos) {
        return ends_sentence("gexo: " + option + " is given more than once; give it once");
    }
    if (named && text.ends_with(" missing") && text.find(" required ") != npos &&
        digits_first(text)) {
        return ends_sentence("gexo: " + option + " needs a value" + takes(option));
    }
    if (between(m, "Expected exactly ", "", v1) || between(m, "Expected at least ", "", v1)) {
        const std::size_t to = v1.find(" to ");
        const std::size_t comma = v1.rfind(", got ");
        if (to != npos && comma != npos && comma > to) {
            // For "Expected exactly 1 arguments to --x, got 0", the name runs from after " to " up
            // to ", got ", which gives "--x".
            const std::string name = v1.substr(to + 4, comma - to - 4);
            return ends_sentence("gexo: " + name + " needs a value" + takes(name));
        }
    }
    // The first space sits just before " is required" (12 characters), so only a name with no
    // blanks matches.
    if (!named && m.ends_with(" is required") && m.find(' ') == m.size() - 12) {
        const std::string name = m.substr(0, m.size() - 12);
        return ends_sentence("gexo: " + name + " is required" + takes(name));
    }
    if (between(m, "The following argument was not expected: ", "", v1) ||
        between(m, "The following arguments were not expected: ", "", v1)) {
        const bool is_option = !v1.empty() && v1.front() == '-';
        return ends_sentence(
            "gexo: " + std::string(is_option ? "unknown option " : "unexpected argument ") +
            shown(v1) + "; " + help);
    }
    if (named && between(text, "Value ", "", v1)) {
        // "Value V not in range A to B"
        const std::size_t in = v1.rfind(" not in range ");
        const std::size_t to = v1.rfind(" to ");
        if (in != npos && to != npos && to > in) {
            const std::string value = v1.substr(0, in);
            // 14 and 4 are the lengths of " not in range " and " to ". "20 not in range 1 to 19"
            // gives value "20", lo "1" and hi "19", and with no point in either bound it reads as
            // a whole number.
            const std::string lo = v1.substr(in + 14, to - in - 14), hi = v1.substr(to + 4);
            const bool whole = lo.find('.') == npos && hi.find('.') == npos;
            return ends_sentence("gexo: " + option + " takes " +
                                 (whole ? "a whole number" : "a number") + " from " + bound(lo) +
                                 " to " + bound(hi) + ", not " + shown(value));
        }
    }
    if (named && text.ends_with("}") && text.rfind(" not in {") != npos) {
        // "V not in {a,b,c}"
        const std::size_t in = text.rfind(" not in {");
        // in + 9 skips " not in {" and the extra 1 drops the closing brace: "x not in {a,b}" gives
        // "a,b", shown as "a or b".
        return ends_sentence("gexo: " + option + " takes " +
                             alternatives(text.substr(in + 9, text.size() - in - 10)) + ", not " +
                             shown(text.substr(0, in)));
    }
    if (between(m, "Could not convert: ", "", v1) && v1.find(" = ") != npos) {
        const std::size_t eq = v1.find(" = ");
        // "Could not convert: --x = abc" gives name "--x" and the shown value 'abc'.
        const std::string name = v1.substr(0, eq);
        return ends_sentence("gexo: " + name + " takes a number" + takes(name) + ", not " +
                             shown(v1.substr(eq + 3)));
    }
    if (between(m, "The value ", "", v1) && v1.rfind(" is not an allowed value for ") != npos) {
        const std::size_t at = v1.rfind(" is not an allowed value for ");
        // 29 is the length of " is not an allowed value for ", so name is everything after it.
        const std::string name = v1.substr(at + 29);
        return ends_sentence("gexo: " + name + " cannot take " + shown(v1.substr(0, at)) +
                             takes(name));
    }
    if (m == "A subcommand is required") {
        return ends_sentence("gexo: give a command: " + std::string(commands_text));
    }
    if (named && option.size() > 1 && option.front() == '-') {
        return ends_sentence("gexo: " + option + ": " + text);
    }
    std::string sentence = printable(m);
    // The first letter is lowercased only when the second is not upper case, so a leading acronym
    // keeps its case.
    if (!sentence.empty() && sentence.front() >= 'A' && sentence.front() <= 'Z' &&
        !(sentence.size() > 1 && sentence[1] >= 'A' && sentence[1] <= 'Z')) {
        sentence.front() = static_cast<char>(sentence.front() - 'A' + 'a');
    }
    return ends_sentence("gexo: " + sentence);
}

} // namespace gexo_cli
