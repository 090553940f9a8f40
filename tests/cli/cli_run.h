// Running the gexo command as a real process, as a user runs it: the fixture
// of the command's tests.
#pragma once

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace gexo_test {

namespace fs = std::filesystem;

struct result {
    int status; // exit status; 128 + N when ended by signal N
    std::string out;
    std::string err;
};

inline std::string slurp(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

inline void spit(const fs::path& p, const std::string& text) {
    std::ofstream f(p, std::ios::binary);
    f << text;
}

// Quoted for the shell.
inline std::string quote(const std::string& a) {
    std::string q = "'";
    for (char c : a) {
        if (c == '\'') {
            q += "'\\''";
        } else {
            q += c;
        }
    }
    return q + "'";
}

inline int exit_status(int raw) {
    if (WIFEXITED(raw)) return WEXITSTATUS(raw);
    if (WIFSIGNALED(raw)) return 128 + WTERMSIG(raw);
    return -1;
}

class Cli : public testing::Test {
  protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("gexo_cli_" + std::to_string(::getpid()) + "_" +
                testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    fs::path file(const std::string& name) const { return dir_ / name; }

    // The command line of gexo with these arguments, quoted for the shell.
    static std::string command(const std::vector<std::string>& args) {
        std::string cmd = quote(GEXO_COMMAND);
        for (const auto& a : args) {
            cmd.push_back(' ');
            cmd.append(quote(a));
        }
        return cmd;
    }

    // Runs gexo with the input on standard input; standard output and error
    // are collected.
    result run(const std::vector<std::string>& args, const std::string& input = "") {
        spit(file("stdin"), input);
        return shell(command(args) + " <" + quote(file("stdin")));
    }

    // Runs a shell command line (a pipeline, other redirections); its standard
    // output and error are collected unless it redirects them itself.
    result shell(const std::string& line) {
        const std::string cmd =
            "{ " + line + " ; } >" + quote(file("stdout")) + " 2>" + quote(file("stderr"));
        // The shell reports a command ended by signal N as 128 + N.
        return {exit_status(std::system(cmd.c_str())), slurp(file("stdout")),
                slurp(file("stderr"))};
    }

    fs::path dir_;
};

inline std::size_t count_lines(const std::string& s) {
    return static_cast<std::size_t>(std::count(s.begin(), s.end(), '\n'));
}

} // namespace gexo_test
