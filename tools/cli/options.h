// What the command line asks for, as main.cpp parses it.
#pragma once

#include <cstddef>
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
    long long skip_lines = 0; // lines at the start of each input copied unread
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
    std::string zone_column;                   // --zone-column NAME|N
    std::string encoding = "auto";             // of the input: auto, utf-8 or cp932
    std::string output_encoding = "same";      // same, utf-8, utf-8-bom or cp932
    std::string angles = "decimal";            // printed angles: decimal, dms, colon or packed
    bool dms = false;                          // --dms: angles dms
    bool packed_out = false;                   // --packed-out: angles packed
    int second_decimals = -1;                  // -1: decimals + 1
    std::string convergence_sign = "geodetic"; // or survey
    bool en = false;                           // easting/longitude first
    bool no_warnings = false;
    double warn_distance_km = 150.0;
};

} // namespace gexo_cli
