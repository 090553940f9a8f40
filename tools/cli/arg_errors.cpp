#include "arg_errors.h"

#include "text.h"

#include <regex>
#include <vector>

namespace gexo_cli {

namespace {

constexpr std::string_view commands_text =
    "the commands are 'gexo forward' (latitude and longitude to X and Y) and 'gexo inverse' "
    "(X and Y to latitude and longitude); 'gexo --help' shows more";

std::string ends_sentence(std::string s) {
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
    if (first == "forward" || first == "inverse" || (!first.empty() && first.front() == '-')) {
        return std::nullopt;
    }
    return ends_sentence("gexo: unknown command " + shown(std::string(first)) + "; " +
                         std::string(commands_text));
}

std::string argument_sentence(std::string_view message, std::string_view command,
                              const std::function<std::string(std::string_view)>& value_of) {
    const std::string m(message);
    const std::string help = "'" + std::string(command) + " --help' lists the options";
    const auto takes = [&](const std::string& option) {
        const std::string v = value_of(option);
        return v.empty() ? std::string() : " (" + v + ")";
    };
    std::smatch g;
    static const std::regex at_most(R"(^(\S+): At Most \d+ required but received \d+$)");
    static const std::regex missing(R"(^(\S+): \d+ required \S+ missing$)");
    static const std::regex required(R"(^(\S+) is required$)");
    static const std::regex extras(R"(^The following arguments? (?:was|were) not expected: (.*)$)");
    static const std::regex range(R"(^(\S+): Value (.*) not in range (\S+) to (\S+)$)");
    static const std::regex member(R"(^(\S+): (.*) not in \{(.*)\}$)");
    static const std::regex convert(R"(^Could not convert: (\S+) = (.*)$)");
    static const std::regex not_allowed(R"(^The value (.*) is not an allowed value for (\S+)$)");
    static const std::regex expected(
        R"(^Expected (?:exactly|at least) \d+ arguments? to (\S+), got \d+$)");
    static const std::regex validation(R"(^(--?[A-Za-z][\w-]*): (.*)$)");
    if (std::regex_match(m, g, at_most)) {
        return ends_sentence("gexo: " + g.str(1) + " is given more than once; give it once");
    }
    if (std::regex_match(m, g, missing) || std::regex_match(m, g, expected)) {
        return ends_sentence("gexo: " + g.str(1) + " needs a value" + takes(g.str(1)));
    }
    if (std::regex_match(m, g, required)) {
        return ends_sentence("gexo: " + g.str(1) + " is required" + takes(g.str(1)));
    }
    if (std::regex_match(m, g, extras)) {
        const std::string what = g.str(1);
        const bool option = !what.empty() && what.front() == '-';
        return ends_sentence(
            "gexo: " + std::string(option ? "unknown option " : "unexpected argument ") +
            shown(what) + "; " + help);
    }
    if (std::regex_match(m, g, range)) {
        return ends_sentence("gexo: " + g.str(1) + " takes a whole number from " + g.str(3) +
                             " to " + g.str(4) + ", not " + shown(g.str(2)));
    }
    if (std::regex_match(m, g, member)) {
        return ends_sentence("gexo: " + g.str(1) + " takes " + alternatives(g.str(3)) + ", not " +
                             shown(g.str(2)));
    }
    if (std::regex_match(m, g, convert)) {
        return ends_sentence("gexo: " + g.str(1) + " takes a number" + takes(g.str(1)) + ", not " +
                             shown(g.str(2)));
    }
    if (std::regex_match(m, g, not_allowed)) {
        return ends_sentence("gexo: " + g.str(2) + " cannot take " + shown(g.str(1)) +
                             takes(g.str(2)));
    }
    if (m == "A subcommand is required") {
        return ends_sentence("gexo: give a command: " + std::string(commands_text));
    }
    if (std::regex_match(m, g, validation)) {
        return ends_sentence("gexo: " + g.str(1) + ": " + g.str(2));
    }
    std::string text = printable(m);
    if (!text.empty() && text.front() >= 'A' && text.front() <= 'Z' &&
        !(text.size() > 1 && text[1] >= 'A' && text[1] <= 'Z')) {
        text.front() = static_cast<char>(text.front() - 'A' + 'a');
    }
    return ends_sentence("gexo: " + text);
}

} // namespace gexo_cli
