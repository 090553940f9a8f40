// Writes the companion's case table, with the Linux results, for the Windows
// test host: write_companion_cases FILE
#include "companion_cases.h"

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FILE\n", argv[0]);
        return 2;
    }
    const auto cases = gx::wintest::make_companion_table();
    if (!gx::wintest::write_companion_file(argv[1], cases)) {
        std::perror(argv[1]);
        return 1;
    }
    std::printf("%zu companion cases written to %s\n", cases.size(), argv[1]);
    return 0;
}
