// What the command line asks for, as main.cpp parses it.
#pragma once

#include <string>
#include <vector>

namespace gexo_cli {

struct options {
    std::string datum = "grs80";
    std::string zone;
    std::vector<std::string> inputs;
    std::string output;
    bool csv = false;
    std::string delimiter;
    bool header = false;
    std::string columns;
    bool packed = false;
    bool fast = false;
    int decimals = 4;
    bool full = false;
    bool convergence = false;
    bool scale = false;
    bool only_results = false;
    unsigned threads = 0;
    std::string progress = "auto";
    std::vector<std::string> values;
};

} // namespace gexo_cli
