// The native build's results for the WebAssembly build to be compared with
// (web/tests/native.test.mjs):
//
//   gexo_web_reference cases          the published check values of
//                                     tests/support/cases.h, as JSON
//   gexo_web_reference points IN OUT  IN: records of four doubles (datum,
//                                     zone, lat, lon); OUT: six doubles a
//                                     record: the exact forward's x and y,
//                                     the exact inverse of them, the
//                                     convergence and the scale factor
#include "cases.h"
#include "gexo.hpp"

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

int cases() {
    std::printf("[\n");
    const char* sep = "";
    for (const gx::test::point_case& c : gx::test::reference_points) {
        std::printf(
            "%s  {\"datum\": %d, \"zone\": %d, \"lat\": %.17g, \"lon\": %.17g, \"x\": %.17g, "
            "\"y\": %.17g}",
            sep, c.datum, c.zone, c.lat, c.lon, c.x, c.y);
        sep = ",\n";
    }
    std::printf("\n]\n");
    return std::ferror(stdout) != 0 || std::fflush(stdout) != 0 ? 1 : 0;
}

int points(const char* in_name, const char* out_name) {
    std::FILE* in = std::fopen(in_name, "rb");
    if (in == nullptr) {
        std::perror(in_name);
        return 1;
    }
    std::vector<double> records;
    double buf[4096];
    for (std::size_t got; (got = std::fread(buf, sizeof(double), 4096, in)) > 0;)
        records.insert(records.end(), buf, buf + got);
    std::fclose(in);
    if (records.size() % 4 != 0) {
        std::fprintf(stderr, "%s: not records of four doubles\n", in_name);
        return 1;
    }
    std::vector<double> out;
    out.reserve(records.size() / 4 * 6);
    for (std::size_t i = 0; i < records.size(); i += 4) {
        const gx::projection p(static_cast<gx::datum>(static_cast<int>(records[i])),
                               gx::zone(static_cast<int>(records[i + 1])));
        const double lat = records[i + 2];
        const double lon = records[i + 3];
        const gx::xy c = p.forward(lat, lon);
        const gx::latlon g = p.inverse(c.x, c.y);
        out.insert(out.end(), {c.x, c.y, g.lat, g.lon, p.convergence(lat, lon), p.scale(lat, lon)});
    }
    std::FILE* o = std::fopen(out_name, "wb");
    if (o == nullptr) {
        std::perror(out_name);
        return 1;
    }
    const bool ok = std::fwrite(out.data(), sizeof(double), out.size(), o) == out.size();
    if (std::fclose(o) != 0 || !ok) {
        std::perror(out_name);
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "cases") == 0) return cases();
    if (argc == 4 && std::strcmp(argv[1], "points") == 0) return points(argv[2], argv[3]);
    std::fprintf(stderr, "usage: gexo_web_reference cases | points IN OUT\n");
    return 2;
}
