// The shared library as a host sees it: loaded with dlopen, called through
// the exported symbol, with its notices on standard error.
#include "cases.h"
#include "core/notice.h"
#include "gexo.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <iconv.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace {

using gexo_fn = double (*)(const std::int32_t*, const std::int32_t*, const double*, const double*,
                           const char*);

// The library is loaded once per test suite, and every test in it shares handle_ and fn_.
class SharedLibrary : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        // RTLD_NOW resolves every symbol at load time, so an unresolved dependency fails here
        // instead of at the first call. RTLD_LOCAL keeps the library's symbols out of the global
        // namespace.
        handle_ = dlopen(GEXO_SHARED_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(handle_, nullptr) << dlerror();
        // The lookup uses the plain name gexo, so the entry point must be exported without C++
        // name mangling.
        fn_ = reinterpret_cast<gexo_fn>(dlsym(handle_, "gexo"));
        ASSERT_NE(fn_, nullptr);
    }
    static void TearDownTestSuite() { dlclose(handle_); }

    // Standard error of the calls that `body` makes.
    template <class F> static std::string capture_stderr(F body) {
        // Flushing first keeps output already buffered on stderr out of the capture.
        std::fflush(stderr);
        FILE* tmp = std::tmpfile();
        // The original descriptor 2 is kept so it can be restored after body has written into the
        // temporary file.
        const int saved = dup(STDERR_FILENO);
        dup2(fileno(tmp), STDERR_FILENO);
        body();
        // Descriptor 2 is restored before reading, so later test failures print to the real
        // standard error.
        dup2(saved, STDERR_FILENO);
        close(saved);
        std::string out;
        // The writes left the file position at the end; rewinding lets the loop read from the
        // start.
        std::rewind(tmp);
        for (int ch; (ch = std::fgetc(tmp)) != EOF;)
            out.push_back(static_cast<char>(ch));
        std::fclose(tmp);
        return out;
    }

    static inline void* handle_ = nullptr;
    static inline gexo_fn fn_ = nullptr;
};

// The system's own conversion of a notice field from code page 932.
std::string cp932_to_utf8(const char* field) {
    iconv_t cd = iconv_open("UTF-8", "CP932");
    EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1));
    std::string in(field);
    // Four output bytes per input byte leaves ample room, since a CP932 character of one or two
    // bytes becomes at most three bytes of UTF-8.
    std::string out(in.size() * 4, '\0');
    char* src = in.data();
    char* dst = out.data();
    std::size_t in_left = in.size(), out_left = out.size();
    EXPECT_NE(iconv(cd, &src, &in_left, &dst, &out_left), static_cast<std::size_t>(-1));
    iconv_close(cd);
    // The string is trimmed to the bytes iconv actually wrote.
    out.resize(out.size() - out_left);
    return out;
}

TEST_F(SharedLibrary, ConvertsTheReferencePoints) {
    for (const auto& c : gx::test::reference_points) {
        // x is compared bit for bit and y by value, because a zero y may carry either sign.
        EXPECT_EQ(gx::test::bits(fn_(&c.datum, &c.zone, &c.lat, &c.lon, "x")), gx::test::bits(c.x));
        EXPECT_EQ(fn_(&c.datum, &c.zone, &c.lat, &c.lon, "y"), c.y);
    }
}

TEST_F(SharedLibrary, ValidCallsWriteNothing) {
    const std::int32_t datum = 1, zone = 9;
    const double lat = 36.0, lon = 140.0;
    EXPECT_EQ(capture_stderr([&] {
                  // Uppercase item names are accepted as well as the lowercase ones used above;
                  // neither writes to stderr.
                  fn_(&datum, &zone, &lat, &lon, "X");
                  fn_(&datum, &zone, &lat, &lon, "Y");
              }),
              "");
}

TEST_F(SharedLibrary, NoticesAreOneUtf8LineEach) {
    using namespace gx::detail;
    // Each case breaks exactly one argument: an unknown datum 3, zone 0, or an empty item name.
    struct {
        std::int32_t datum, zone;
        const char* item;
        const notice_field& field;
        const char* japanese;
    } cases[] = {
        {3, 9, "X", datum_notice, "測地系の指定が、対象外です。"},
        {1, 0, "X", zone_notice, "系の指定が、範囲外です。"},
        {1, 9, "", item_notice, "項目名が、対象外です。"},
    };
    const double lat = 36.0, lon = 140.0;
    for (const auto& c : cases) {
        double r = 0.0;
        const std::string line =
            capture_stderr([&] { r = fn_(&c.datum, &c.zone, &lat, &lon, c.item); });
        // Every rejected call returns positive infinity.
        EXPECT_EQ(gx::test::bits(r), gx::test::positive_infinity_bits);
        EXPECT_EQ(line, std::string("gexo: caution ! ") + c.japanese + "\n");
        // The line is checked against both a UTF-8 literal and the system's conversion of the
        // field's CP932 bytes. This ties the library's table to its UTF-8 output.
        EXPECT_EQ(line, "gexo: caution ! " + cp932_to_utf8(c.field.bytes) + "\n");
    }
}

TEST_F(SharedLibrary, NoticeWithStandardErrorClosedStillRejects) {
    const std::int32_t datum = 9, zone = 9;
    const double lat = 36.0, lon = 140.0;
    double r = 0.0;
    capture_stderr([&] {
        // With descriptor 2 closed the notice cannot be written. errno is set beforehand so the
        // check afterward shows the library left it unchanged. capture_stderr restores the
        // descriptor afterward.
        close(STDERR_FILENO);
        errno = 77;
        r = fn_(&datum, &zone, &lat, &lon, "X");
        EXPECT_EQ(errno, 77);
    });
    // The rejection holds even when the notice could not be printed.
    EXPECT_EQ(gx::test::bits(r), gx::test::positive_infinity_bits);
}

} // namespace
