// The gexo command's options as users combine them: delimiters, columns,
// several input files, headers after comments, the examples of its help.
#include "cli_run.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace gexo_test;

TEST_F(Cli, DelimitersAndColumnsThatCannotWorkAreRefused) {
    for (const char* d :
         {"1", ".", "-", "+", ":", "'", "\"", "#", "e", "N", "ab", "\x01", "\xc3"}) {
        const result r = run({"forward", "-z", "9", "--delimiter", d}, "36;140\n");
        EXPECT_EQ(r.status, 2) << d;
        EXPECT_NE(r.err.find("--delimiter takes one character"), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
    }
    const struct {
        const char* delimiter;
        const char* row;
    } good[] = {
        {";", "36.1;140.1"}, {"|", "36.1|140.1"}, {"tab", "36.1\t140.1"}, {" ", "36.1 140.1"}};
    for (const auto& g : good) {
        const result r = run({"forward", "-z", "9", "-r", "--delimiter", g.delimiter},
                             std::string(g.row) + "\n");
        EXPECT_EQ(r.status, 0) << g.delimiter << r.err;
        EXPECT_EQ(r.out.substr(0, 10), "11127.8052") << g.delimiter;
    }
    for (const char* c : {"1,1", "lat,LAT", "2,02", "0,1", "1", "1,2,3", ",2"}) {
        const result r = run({"forward", "-z", "9", "--columns", c}, "lat,lon\n36,140\n");
        EXPECT_EQ(r.status, 2) << c;
        EXPECT_NE(r.err.find("--columns"), std::string::npos) << r.err;
    }
    // A name and a number for the same column.
    spit(file("in.csv"), "# survey\nlat,lon\n36,140\n");
    const result same = run({"forward", "-z", "9", "--columns", "lat,1", "-i", file("in.csv")});
    EXPECT_EQ(same.status, 1);
    EXPECT_NE(same.err.find("in.csv:2: error: latitude and longitude would both be read from "
                            "column 1"),
              std::string::npos)
        << same.err;
}

// -i takes one file per occurrence: values after it are values, and values
// and files together are refused before anything is opened.
TEST_F(Cli, InputTakesOneFilePerOption) {
    spit(file("a.txt"), "36.1 140.1\n");
    spit(file("b.txt"), "36.2 140.2\n");
    const result mixed = run({"forward", "-z", "9", "-i", file("a.txt"), "36", "140"});
    EXPECT_EQ(mixed.status, 2);
    EXPECT_NE(mixed.err.find("give either values or --input files"), std::string::npos)
        << mixed.err;
    EXPECT_EQ(mixed.out, "");
    const result two = run({"forward", "-z", "9", "-r", "-i", file("a.txt"), "-i", file("b.txt")});
    EXPECT_EQ(two.status, 0) << two.err;
    EXPECT_EQ(two.out, "11127.8052 24010.8840\n22252.2651 32973.1125\n");
    // Options about input files do not apply to values.
    for (const std::vector<std::string>& opt :
         {std::vector<std::string>{"--csv"}, {"-H"}, {"--columns", "1,2"}, {"--delimiter", ";"}}) {
        std::vector<std::string> args = {"forward", "-z", "9"};
        args.insert(args.end(), opt.begin(), opt.end());
        args.insert(args.end(), {"36", "140"});
        const result r = run(args);
        EXPECT_EQ(r.status, 2) << opt[0];
        EXPECT_NE(r.err.find("does not apply to values"), std::string::npos) << r.err;
    }
}

// Each file is read by its own name's layout and header; a header that is
// the same as the last one written is not repeated; a byte-order mark stays
// only at the start of the output.
TEST_F(Cli, EachFileDecidesItsLayoutAndHeader) {
    spit(file("a.csv"), "\xEF\xBB\xBFlat,lon\r\n36.1,140.1\r\n");
    spit(file("b.txt"), "36.2 140.2\n");
    spit(file("c.csv"), "\xEF\xBB\xBFlat,lon\r\n36.3,140.3\r\n");
    spit(file("d.tsv"), "lat\tlon\tnote\n36.4\t140.4\tx\n");
    const result r = run({"forward", "-z", "9", "-i", file("a.csv"), "-i", file("b.txt"), "-i",
                          file("c.csv"), "-i", file("d.tsv")});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "\xEF\xBB\xBFlat,lon,X_north,Y_east\r\n"
                     "36.1,140.1,11127.8052,24010.8840\r\n"
                     "36.2 140.2 22252.2651 32973.1125\n"
                     "36.3,140.3,33386.2559,41912.3957\r\n"
                     "lat\tlon\tnote\tX_north\tY_east\n"
                     "36.4\t140.4\tx\t44529.8073\t50828.6585\n");
    // --csv applies to every file.
    const result forced =
        run({"forward", "-z", "9", "-r", "--csv", "-i", file("b.txt"), "-i", file("a.csv")});
    EXPECT_EQ(forced.status, 1);
    EXPECT_EQ(forced.out, ",\nX_north,Y_east\r\n11127.8052,24010.8840\r\n");
}

// Blank and comment lines before the header are copied; a comment is never
// the header.
TEST_F(Cli, CommentsBeforeTheHeaderAreCopied) {
    const struct {
        std::vector<std::string> args;
        std::string in, out;
    } cases[] = {
        {{}, "# lat lon\n36.1 140.1\n", "# lat lon\n36.1 140.1 11127.8052 24010.8840\n"},
        {{}, "# only comments\n#", "# only comments\n#\n"},
        {{},
         "# survey\n\nlat lon\n36.1 140.1\n",
         "# survey\n\nlat lon X_north Y_east\n36.1 140.1 11127.8052 24010.8840\n"},
        {{"-H", "--csv"},
         "#a\n  # b\nname,phi,lambda\nP,36.1,140.1\n",
         "#a\n  # b\nname,phi,lambda,X_north,Y_east\nP,36.1,140.1,11127.8052,24010.8840\n"},
        {{"--columns", "B,L", "--csv"},
         "# B,L\nB,L\n36.1,140.1\n",
         "# B,L\nB,L,X_north,Y_east\n36.1,140.1,11127.8052,24010.8840\n"},
    };
    for (const auto& c : cases) {
        for (const char* threads : {"1", "2"}) {
            std::vector<std::string> args = {"forward", "-z", "9", "-j", threads};
            args.insert(args.end(), c.args.begin(), c.args.end());
            const result r = run(args, c.in);
            EXPECT_EQ(r.status, 0) << c.in << r.err;
            EXPECT_EQ(r.out, c.out) << c.in;
        }
    }
    // Line numbers count the lines before the header.
    const result bad = run({"forward", "-z", "9"}, "# a\n\nlat lon\n36.1 140.1\nx 140\n");
    EXPECT_NE(bad.err.find("<stdin>:5:1: error: latitude 'x'"), std::string::npos) << bad.err;
}

// Every example in the help that shows its output prints that output.
TEST_F(Cli, HelpExamplesPrintWhatTheyShow) {
    int checked = 0;
    for (const char* sub : {"forward", "inverse"}) {
        const result help = run({sub, "--help"});
        ASSERT_EQ(help.status, 0);
        std::istringstream lines(help.out);
        std::string line, command;
        while (std::getline(lines, line)) {
            if (line.rfind("  gexo ", 0) == 0) {
                command = line.substr(7);
                continue;
            }
            if (line.rfind("      ", 0) == 0 && !command.empty()) {
                const result r = shell(quote(GEXO_COMMAND) + " " + command);
                EXPECT_EQ(r.status, 0) << command << r.err;
                EXPECT_EQ(r.out, line.substr(6) + "\n") << command;
                ++checked;
            }
            command.clear();
        }
    }
    EXPECT_GE(checked, 2);
}

} // namespace
