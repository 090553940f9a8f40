// The gexo command on awkward input: lines too long to convert, CR line ends,
// quoted CSV fields over several lines, NUL bytes and invalid UTF-8.
#include "cli_run.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

using namespace gexo_test;

constexpr std::size_t MiB = std::size_t{1} << 20;

// A line longer than 1 MiB is a bad row: copied unchanged, with the empty or
// nan results of a bad row, whatever the layout and the number of workers;
// the lines around it are converted.
TEST_F(Cli, LongLinesAreBadRowsCopiedUnchanged) {
    const std::string long_field(3 * MiB, '7');
    const struct {
        std::vector<std::string> args;
        std::string in, out;
    } cases[] = {
        {{},
         "36.1 140.1\n36.2\t" + long_field + "\n36.3 140.3\n",
         "36.1 140.1 11127.8052 24010.8840\n36.2\t" + long_field +
             "\tnan\tnan\n36.3 140.3 33386.2559 41912.3957\n"},
        {{"--csv"},
         "lat,lon,note\r\n36.1,140.1,a\r\n36.2,140.2,\"" + long_field + ",\"\r\n36.3,140.3\r\n",
         "lat,lon,note,X_north,Y_east\r\n36.1,140.1,a,11127.8052,24010.8840\r\n36.2,140.2,\"" +
             long_field + ",\",,\r\n36.3,140.3,,33386.2559,41912.3957\r\n"},
        {{"--csv", "-r"},
         "lat,lon\n36.1,140.1\n" + long_field + "\n36.3,140.3",
         "X_north,Y_east\n11127.8052,24010.8840\n,\n33386.2559,41912.3957\n"},
        {{}, "# " + long_field + "\n", "# " + long_field + " nan nan\n"},
    };
    for (const auto& c : cases) {
        for (const char* threads : {"1", "3"}) {
            std::vector<std::string> args = {"forward", "-z", "9", "-j", threads};
            args.insert(args.end(), c.args.begin(), c.args.end());
            const result r = run(args, c.in);
            EXPECT_EQ(r.status, 1);
            EXPECT_TRUE(r.out == c.out)
                << "output differs, -j " << threads << " " << c.out.substr(0, 40);
            EXPECT_NE(r.err.find(":1: error: the line is longer than 1 MiB: not converted"),
                      std::string::npos)
                << r.err;
        }
    }
    // The limit: a line of 1 MiB is read (and fails as a number), one byte
    // more is too long; so is a longer record in a block of short ones.
    for (const std::size_t n : {MiB - 5, MiB - 4, MiB + 10}) {
        std::string in;
        for (int i = 0; i < 20000; ++i)
            in += "36.1 140.1\n";
        in += "36.1 " + std::string(n - 5, '1') + "\n36.1 140.1\n";
        const result r = run({"forward", "-z", "9", "-j", "2"}, in);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(count_lines(r.out), 20002u);
        const bool too_long = n > MiB;
        EXPECT_EQ(r.err.find("<stdin>:20001:1: error: the line is longer than 1 MiB"),
                  too_long ? 0u : std::string::npos)
            << n << r.err.substr(0, 200);
        EXPECT_EQ(r.err.find("<stdin>:20001:6: error: longitude"),
                  too_long ? std::string::npos : 0u)
            << n << r.err.substr(0, 200);
    }
}

// However long the line, the command holds only a few blocks of it.
TEST_F(Cli, MemoryStaysBoundedOnAHugeLine) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers' own memory would hide the command's";
#endif
    {
        const int fd = ::open(file("huge.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE(fd, 0);
        const std::string piece(MiB, '5');
        ASSERT_EQ(::write(fd, "36.1 ", 5), 5);
        for (int i = 0; i < 96; ++i)
            ASSERT_EQ(::write(fd, piece.data(), piece.size()), static_cast<ssize_t>(MiB));
        ASSERT_EQ(::write(fd, "\n36.2 140.2\n", 12), 12);
        ::close(fd);
    }
    for (const char* threads : {"1", "4"}) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            const int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, 1);
            ::dup2(null, 2);
            ::execl(GEXO_COMMAND, GEXO_COMMAND, "forward", "-z", "9", "-j", threads, "-i",
                    file("huge.txt").c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        int raw = 0;
        struct rusage use {};
        ASSERT_EQ(::wait4(pid, &raw, 0, &use), pid);
        EXPECT_EQ(exit_status(raw), 1);
        // ru_maxrss is in KiB; the line is 96 MiB.
        EXPECT_LT(use.ru_maxrss, 40 * 1024) << "-j " << threads;
    }
}

// A file whose lines end with CR alone is one long line: the message says so.
TEST_F(Cli, CarriageReturnLineEndsAreNamed) {
    std::string small, big;
    for (int i = 0; i < 3; ++i)
        small += "36.1 140.1\r";
    while (big.size() <= MiB)
        big += "36.1 140.1\r";
    for (const std::string* in : {&small, &big}) {
        const result r = run({"forward", "-z", "9"}, *in);
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find("(the line holds a carriage return: do its lines end with CR alone?)"),
                  std::string::npos)
            << r.err;
        // The last CR counts as a line end.
        EXPECT_TRUE(r.out == in->substr(0, in->size() - 1) + " nan nan\r\n");
    }
}

// A quoted field may hold line breaks (RFC 4180): its record goes on over
// the next lines and gets its results after its end; later line numbers stay
// right, also when such a record straddles two blocks.
TEST_F(Cli, QuotedLineBreaksKeepTheRecordTogether) {
    const std::string head = "id,lat,lon,note\n";
    const std::string multi = "M,36.2,140.2,\"two\nlines, \"\"quoted\"\"\"\n";
    // 17475 rows of 15 bytes after the header end 3 bytes before 256 KiB.
    for (const std::size_t before : {std::size_t{0}, std::size_t{17473}, std::size_t{17474},
                                     std::size_t{17475}, std::size_t{17476}}) {
        std::string in = head, want = "id,lat,lon,note,X_north,Y_east\n";
        for (std::size_t i = 0; i < before; ++i) {
            in += "P,36.1,140.1,p\n";
            want += "P,36.1,140.1,p,11127.8052,24010.8840\n";
        }
        in += multi + "B,36.3,x,\"note\"\n";
        want += "M,36.2,140.2,\"two\nlines, \"\"quoted\"\"\",22252.2651,32973.1125\n"
                "B,36.3,x,\"note\",,\n";
        for (const char* threads : {"1", "3"}) {
            const result r = run({"forward", "-z", "9", "--csv", "-j", threads}, in);
            EXPECT_EQ(r.status, 1);
            EXPECT_TRUE(r.out == want) << before << " -j " << threads;
            const std::string where =
                "<stdin>:" + std::to_string(before + 4) + ":8: error: longitude 'x'";
            EXPECT_EQ(r.err.find(where), 0u) << where << "\n" << r.err;
        }
    }
    // A quote never closed takes the rest of the input: a bad row, named.
    const result open =
        run({"forward", "-z", "9", "--csv"}, "lat,lon,note\n36.1,140.1,\"open\n36.2,140.2,x\n");
    EXPECT_EQ(open.status, 1);
    EXPECT_EQ(open.out, "lat,lon,note,X_north,Y_east\n36.1,140.1,\"open\n36.2,140.2,x,,\n");
    EXPECT_NE(open.err.find("<stdin>:2:12: error: the quoted field that begins here is not "
                            "closed before the end of the input"),
              std::string::npos)
        << open.err;
    // Text after a closing quote is no number.
    const result after = run({"forward", "-z", "9", "--csv"}, "\"36.5\"7,140\n");
    EXPECT_EQ(after.status, 1);
    EXPECT_NE(after.err.find("latitude '\"36.5\"7' is not a number"), std::string::npos)
        << after.err;
}

// Messages are valid UTF-8 whatever the input holds: NUL bytes, invalid
// UTF-8 (Shift_JIS read as UTF-8), control characters are escaped, and a long
// field is cut between characters. (Shift_JIS is shown as its Japanese when
// the encoding is detected or given: cli_survey_test.cpp.)
TEST_F(Cli, MessagesAreValidUtf8) {
    const struct {
        std::string in;
        std::string message;
    } cases[] = {
        {std::string("36.1\0x 140\n", 11), "latitude '36.1\\x00x' is not"},
        {"\x93\x8C\x8B\x9E 140\n", "latitude '\\x93\\x8C\\x8B\\x9E' is not"},
        {"\x1b[31m 140\n", "latitude '\\x1B[31m' is not"},
        {"36.1 " + std::string(39, 'a') + "緯度\n",
         "longitude '" + std::string(39, 'a') + "緯...'"},
        {"\xE7\xB7 140\n", "latitude '\\xE7\\xB7' is not"}, // a character cut short
    };
    for (const auto& c : cases) {
        const result r = run({"forward", "-z", "9", "--encoding", "utf-8"}, c.in);
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(r.out, c.in.substr(0, c.in.size() - 1) + " nan nan\n");
    }
    // Detected as Shift_JIS (not UTF-8, and valid CP932): shown in Japanese.
    const result sjis = run({"forward", "-z", "9"}, "\x93\x8C\x8B\x9E 140\n");
    EXPECT_NE(sjis.err.find("latitude '東京' is not"), std::string::npos) << sjis.err;
    EXPECT_EQ(sjis.out, "\x93\x8C\x8B\x9E 140 nan nan\n");
    // File names too.
    spit(file("\xff.txt"), "x 1\n");
    const result named = run({"forward", "-z", "9", "-i", file("\xff.txt").string()});
    EXPECT_NE(named.err.find("\\xFF.txt:1:1: error"), std::string::npos) << named.err;
    const result missing = run({"forward", "-z", "9", "-i", "\xfe"});
    EXPECT_NE(missing.err.find("gexo: \\xFE: cannot open"), std::string::npos) << missing.err;
    // And the argument errors, in the command's own words.
    const result option = run({"forward", "-z", "9", "--bogus\xff"});
    EXPECT_EQ(option.status, 2);
    EXPECT_EQ(option.err,
              "gexo: unknown option '--bogus\\xFF'; 'gexo forward --help' lists the options.\n");
}

} // namespace

// Columns named on the command line need a header line: an input without one
// (empty, or blank) is one clear message and status 1, not a library's
// exception text.
TEST_F(Cli, NamedColumnsWithoutAHeaderAreNamed) {
    for (const std::string in : {"", "\n"}) {
        const result r = run({"forward", "-z", "9", "--columns", "nope,x"}, in);
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_NE(r.err.find("no header line to find the column 'nope'"), std::string::npos)
            << r.err;
        EXPECT_EQ(r.err.find("stoul"), std::string::npos) << r.err;
    }
}
