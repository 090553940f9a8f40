// Argument errors read as sentences that start with "gexo: ".
#include "arg_errors.h"

#include <CLI/CLI.hpp>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace gexo_cli;

// Supplies the allowed values that argument_sentence appends in parentheses; only --zone has any
// here, and an empty string leaves the other options' sentences without one.
std::string value_of(std::string_view option) {
    if (option == "--zone") return "1 to 19 or I to XIX";
    return "";
}

// "gexo forward" is the command named in the sentences' hint to run its --help.
std::string sentence(std::string_view message) {
    return argument_sentence(message, "gexo forward", value_of);
}

// Pairs parser texts with the expected sentences: ranges lose the parser's zeros (1.000000 to 1,
// 20000.500000 to 20000.5), unknown messages get a lowercase first letter and a full stop, "INI"
// stays uppercase, and an escape byte comes out as the text \x1B.
TEST(ArgErrors, ParserMessagesBecomeSentences) {
    const struct {
        const char* parser;
        const char* ours;
    } cases[] = {
        {"--zone: At Most 1 required but received 2",
         "gexo: --zone is given more than once; give it once."},
        {"--zone: 1 required TEXT missing", "gexo: --zone needs a value (1 to 19 or I to XIX)."},
        {"--zone is required", "gexo: --zone is required (1 to 19 or I to XIX)."},
        {"The following argument was not expected: --bogus",
         "gexo: unknown option '--bogus'; 'gexo forward --help' lists the options."},
        {"The following arguments were not expected: x y",
         "gexo: unexpected argument 'x y'; 'gexo forward --help' lists the options."},
        {"--threads: Value abc not in range 0 to 256",
         "gexo: --threads takes a whole number from 0 to 256, not 'abc'."},
        {"--warn-distance: Value -5 not in range 1.000000 to 20000.500000",
         "gexo: --warn-distance takes a number from 1 to 20000.5, not '-5'."},
        {"--progress: x not in {auto,always,never}",
         "gexo: --progress takes auto, always or never, not 'x'."},
        {"Could not convert: --decimals = 1.5", "gexo: --decimals takes a number, not '1.5'."},
        {"A subcommand is required",
         "gexo: give a command: the commands are 'gexo forward' (latitude and longitude to X "
         "and Y) and 'gexo inverse' (X and Y to latitude and longitude); 'gexo --help' shows "
         "more."},
        {"--columns: give two columns, as A,B (names or numbers)",
         "gexo: --columns: give two columns, as A,B (names or numbers)."},
        {"Something else happened", "gexo: something else happened."},
        {"INI was not able to parse x", "gexo: INI was not able to parse x."},
        {"bad \x1b[2J text", "gexo: bad \\x1B[2J text."},
    };
    // A mismatch prints the parser text, so the failing case can be told from the others.
    for (const auto& c : cases) {
        EXPECT_EQ(sentence(c.parser), c.ours) << c.parser;
    }
}

TEST(ArgErrors, CommandWord) {
    // command_problem returns an empty optional for a known command word and for --help or
    // --version, and a sentence otherwise.
    const auto problem = [](std::vector<const char*> args) { return command_problem(args); };
    EXPECT_FALSE(problem({"gexo", "forward", "-z", "9"}));
    EXPECT_FALSE(problem({"gexo", "inverse"}));
    EXPECT_FALSE(problem({"gexo", "--help"}));
    EXPECT_FALSE(problem({"gexo", "--version"}));
    EXPECT_EQ(problem({"gexo", "frwd", "-z", "9"}).value_or(""),
              "gexo: unknown command 'frwd'; the commands are 'gexo forward' (latitude and "
              "longitude to X and Y) and 'gexo inverse' (X and Y to latitude and longitude); 'gexo "
              "--help' shows more.");
    // Without any command word, only the opening of the sentence is checked.
    EXPECT_EQ(problem({"gexo"}).value_or("").substr(0, 22), "gexo: give a command: ");
}

// The messages of the CLI11 that the command is built with, not only the
// texts above: every one comes out as a sentence without the parser's words.
TEST(ArgErrors, RealParserMessages) {
    // Each argument list makes the parser throw: a second -z, -z with no value, a non-number, a
    // value out of range, an unknown option, a value outside the set, a fraction for an integer,
    // or no -z at all.
    const std::vector<std::vector<std::string>> bad = {
        {"-z", "9", "-z", "10"},
        {"-z"},
        {"-j", "abc"},
        {"-p", "20"},
        {"--bogus"},
        {"--progress", "x"},
        {"-p", "1.5"},
        {},
    };
    for (const auto& args : bad) {
        // A new parser for each case, so no option stays set from an earlier case.
        CLI::App app("test", "gexo");
        std::string zone, progress;
        unsigned threads = 0;
        int decimals = 4;
        app.add_option("-z,--zone", zone)->required();
        app.add_option("-j,--threads", threads)->check(CLI::Range(0u, 256u));
        app.add_option("-p,--decimals", decimals)->check(CLI::Range(0, 12));
        app.add_option("--progress", progress)->check(CLI::IsMember({"auto", "always", "never"}));
        // CLI11's parse of a vector of strings takes the arguments last first, so the list is
        // reversed before it is passed.
        std::vector<std::string> reversed(args.rbegin(), args.rend());
        std::string text;
        try {
            app.parse(reversed);
        } catch (const CLI::ParseError& e) {
            text = sentence(e.what());
        }
        // An empty text means that parse did not throw, which none of these cases should allow.
        ASSERT_FALSE(text.empty());
        EXPECT_EQ(text.substr(0, 6), "gexo: ") << text;
        EXPECT_EQ(text.back(), '.') << text;
        // None of the parser's own phrases may reach the sentence.
        for (const char* raw :
             {"required but", "not expected", "Could not", "not in {", "not in range", "Value "}) {
            EXPECT_EQ(text.find(raw), std::string::npos) << text;
        }
    }
}

} // namespace
