// Writes the case table, with the Linux build's results, for the Windows
// test host: write_cases FILE
#include "case_table.h"

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FILE\n", argv[0]);
        return 2;
    }
    const auto cases = gx::wintest::make_case_table();
    if (!gx::wintest::write_case_file(argv[1], cases)) {
        std::perror(argv[1]);
        return 1;
    }
    std::printf("%zu cases written to %s\n", cases.size(), argv[1]);
    return 0;
}
