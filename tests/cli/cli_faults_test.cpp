// The gexo command under system faults: full disks, closed and broken pipes.
// Whatever fails is reported once, with exit status 1, and nothing crashes.
#include "cli_run.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace gexo_test;

// Enough rows for many blocks on several workers.
std::string many_rows(int n) {
    std::string in;
    for (int i = 0; i < n; ++i) {
        in += "36." + std::to_string(100000 + i) + " 140." + std::to_string(200000 + i) + "\n";
    }
    return in;
}

TEST_F(Cli, FullDiskIsReportedOnceWithStatus1) {
    spit(file("big.txt"), many_rows(200000));
    const std::string big = quote(file("big.txt"));
    const std::string once = "gexo: cannot write the output: No space left on device\n";
    for (const char* threads : {"1", "2", "8"}) {
        const result r =
            shell(command({"forward", "-z", "9", "-j", threads}) + " <" + big + " >/dev/full");
        EXPECT_EQ(r.status, 1) << threads << r.err;
        EXPECT_EQ(r.err, once) << threads;
    }
    // One-shot values and the help text go to the same full disk.
    const std::vector<std::vector<std::string>> small = {
        {"forward", "-z", "9", "36", "140"},
        {"inverse", "-z", "9", "0", "0"},
        {"forward", "--help"},
        {"--help"},
        {"--version"},
    };
    for (const auto& args : small) {
        const result r = shell(command(args) + " >/dev/full");
        EXPECT_EQ(r.status, 1) << args[0] << " " << args[1] << r.err;
        EXPECT_EQ(count_lines(r.err), 1u) << r.err;
        EXPECT_NE(r.err.find("No space left on device"), std::string::npos) << r.err;
    }
}

TEST_F(Cli, ClosedStandardOutputIsAFailure) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"forward", "-z", "9", "36", "140"},
          std::vector<std::string>{"forward", "-z", "9", "-j", "3"}}) {
        spit(file("in.txt"), many_rows(1000));
        const result c = shell(command(args) + " <" + quote(file("in.txt")) + " >&-");
        EXPECT_EQ(c.status, 1) << c.err;
        EXPECT_EQ(count_lines(c.err), 1u) << c.err;
        EXPECT_NE(c.err.find("cannot write the output"), std::string::npos) << c.err;
    }
}

// A reader that stops early (head) ends the run at once and quietly, with
// SIGPIPE ignored (write fails: status 1) or not (ended by SIGPIPE), even on
// endless input.
TEST_F(Cli, BrokenPipeEndsQuietlyAndPromptly) {
    for (const char* threads : {"1", "4"}) {
        for (const bool ignored : {true, false}) {
            const std::string line = std::string(ignored ? "trap '' PIPE; " : "") +
                                     "{ yes '36.1 140.1' 2>/dev/null | timeout 60 " +
                                     command({"forward", "-z", "9", "-j", threads}) +
                                     "; echo $? >" + quote(file("status")) + "; } | head -n 2";
            const result r = shell(line);
            const std::string status = slurp(file("status"));
            EXPECT_EQ(status, ignored ? "1\n" : "141\n") << threads << " " << ignored;
            EXPECT_EQ(r.err, "") << threads << " " << ignored;
            EXPECT_EQ(r.out,
                      "36.1 140.1 11127.8052 24010.8840\n36.1 140.1 11127.8052 24010.8840\n");
        }
    }
}

// Files in the directory whose names start with a dot: temporary files left behind.
std::vector<std::string> hidden_files(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) {
        const std::string name = e.path().filename().string();
        if (name.front() == '.') names.push_back(name);
    }
    return names;
}

// Input and output naming one file, however they are spelled, is refused
// before anything is written: the file keeps every byte.
TEST_F(Cli, SameFileInAndOutIsRefused) {
    const std::string text = "lat lon\n36.1 140.1\n36.2 140.2\n";
    spit(file("s.txt"), text);
    fs::create_symlink(file("s.txt"), file("link.txt"));
    fs::create_hard_link(file("s.txt"), file("hard.txt"));
    fs::create_directory(file("sub"));
    const std::string s = file("s.txt").string();
    const std::vector<std::vector<std::string>> cases = {
        {"-i", s, "-o", s},
        {"-i", s, "-o", file("link.txt").string()},
        {"-i", file("link.txt").string(), "-o", s},
        {"-i", s, "-o", file("hard.txt").string()},
        {"-i", s, "-o", file("sub").string() + "/../s.txt"},
        {"-i", file("other.txt").string(), "-i", s, "-o", s},
    };
    spit(file("other.txt"), "36 140\n");
    for (const auto& c : cases) {
        std::vector<std::string> args = {"forward", "-z", "9"};
        args.insert(args.end(), c.begin(), c.end());
        const result r = run(args);
        EXPECT_EQ(r.status, 1) << c[1] << " " << c.back();
        EXPECT_NE(r.err.find("is the input file"), std::string::npos) << r.err;
        EXPECT_EQ(slurp(file("s.txt")), text);
        EXPECT_EQ(r.out, "");
    }
    // Standard output appending to the input file would never end.
    const result appended = shell(command({"forward", "-z", "9", "-i", s}) + " >>" + quote(s));
    EXPECT_EQ(appended.status, 1);
    EXPECT_NE(appended.err.find("standard output is the input file"), std::string::npos)
        << appended.err;
    const result stdin_too =
        shell(command({"forward", "-z", "9"}) + " <" + quote(s) + " >>" + quote(s));
    EXPECT_EQ(stdin_too.status, 1);
    EXPECT_EQ(slurp(file("s.txt")), text);
    EXPECT_TRUE(fs::is_symlink(file("link.txt")));
    EXPECT_TRUE(hidden_files(dir_).empty());
}

// -o goes through a temporary file: a run that fails keeps the old file byte
// for byte and leaves nothing behind; one that succeeds replaces it, with its
// mode, and follows a link to its target.
TEST_F(Cli, OutputFileIsReplacedOnlyWhenTheRunSucceeds) {
    const std::string old_text = "precious\n";
    spit(file("out.csv"), old_text);
    fs::permissions(file("out.csv"), fs::perms(0640));
    spit(file("good.csv"), "lat,lon\n36.1,140.1\n");
    spit(file("bad.csv"), "name,value\n1,2\n"); // no latitude column: the run fails
    const std::string out = file("out.csv").string();
    const result failed =
        run({"forward", "-z", "9", "--columns", "lat,lon", "-i", file("good.csv").string(), "-i",
             file("bad.csv").string(), "-o", out});
    EXPECT_EQ(failed.status, 1);
    EXPECT_NE(failed.err.find("no latitude column"), std::string::npos) << failed.err;
    EXPECT_EQ(slurp(file("out.csv")), old_text);
    EXPECT_TRUE(hidden_files(dir_).empty());

    const result full =
        run({"forward", "-z", "9", "-i", file("good.csv").string(), "-o", "/dev/full"});
    EXPECT_EQ(full.status, 1);
    EXPECT_NE(full.err.find("/dev/full: cannot write: No space left on device"), std::string::npos)
        << full.err;

    const result ok = run({"forward", "-z", "9", "-i", file("good.csv").string(), "-o", out});
    EXPECT_EQ(ok.status, 0) << ok.err;
    EXPECT_EQ(slurp(file("out.csv")), "lat,lon,X_north,Y_east\n36.1,140.1,11127.8052,24010.8840\n");
    EXPECT_EQ(fs::status(file("out.csv")).permissions() & fs::perms::all, fs::perms(0640));
    EXPECT_TRUE(hidden_files(dir_).empty());

    // A new file gets 0666 less the umask; a link is followed and stays a link.
    const result fresh = shell("umask 027; " + command({"forward", "-z", "9", "36", "140", "-o",
                                                        file("new.txt").string()}));
    EXPECT_EQ(fresh.status, 0) << fresh.err;
    EXPECT_EQ(slurp(file("new.txt")), "12.8455 15025.7852\n");
    EXPECT_EQ(fs::status(file("new.txt")).permissions() & fs::perms::all, fs::perms(0640));
    fs::create_symlink("new.txt", file("to-new.txt"));
    const result linked =
        run({"forward", "-z", "9", "0", "139.8333333333333", "-o", file("to-new.txt").string()});
    EXPECT_EQ(linked.status, 0) << linked.err;
    EXPECT_TRUE(fs::is_symlink(file("to-new.txt")));
    EXPECT_EQ(slurp(file("new.txt")), "-3985144.1160 0.0000\n");
    // Devices are written directly.
    EXPECT_EQ(run({"forward", "-z", "9", "36", "140", "-o", "/dev/null"}).status, 0);
    EXPECT_TRUE(hidden_files(dir_).empty());
}

// A run stopped by a signal while it writes leaves the old output file as it
// was and removes its temporary file.
TEST_F(Cli, InterruptedRunLeavesTheOutputFileAsItWas) {
    const std::string old_text = "old contents\n";
    for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
        spit(file("out.txt"), old_text);
        const fs::path fifo = file("fifo");
        fs::remove(fifo);
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::signal(sig, SIG_DFL);
            const int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, 2);
            ::execl(GEXO_COMMAND, GEXO_COMMAND, "forward", "-z", "9", "-i", fifo.c_str(), "-o",
                    file("out.txt").c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        // Rows go in; the command waits for more with its temporary file open.
        const int w = ::open(fifo.c_str(), O_WRONLY);
        ASSERT_GE(w, 0);
        const std::string rows = many_rows(30000); // more than one block
        ASSERT_EQ(::write(w, rows.data(), rows.size()), static_cast<ssize_t>(rows.size()));
        for (int i = 0; i < 500 && hidden_files(dir_).empty(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_EQ(hidden_files(dir_).size(), 1u);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ::kill(pid, sig);
        int raw = 0;
        ::waitpid(pid, &raw, 0);
        ::close(w);
        EXPECT_TRUE(WIFSIGNALED(raw) && WTERMSIG(raw) == sig) << sig;
        EXPECT_EQ(slurp(file("out.txt")), old_text) << sig;
        EXPECT_TRUE(hidden_files(dir_).empty()) << sig;
    }
}

} // namespace
