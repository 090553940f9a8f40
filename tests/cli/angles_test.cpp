// Angles outside the grammar are bad rows of the command, with a message
// (the grammar itself: tests/text/spellings.tsv, run by every reader).
#include "cli_run.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace gexo_test;

// The spellings that were read as another number are bad rows now, with a
// message, and the row keeps its place.
TEST_F(Cli, AnglesOutsideTheGrammarAreBadRows) {
    const struct {
        const char* row;
        const char* message;
    } cases[] = {
        {"36°13″ 140", "latitude '36°13″' has its unit marks out of order"},
        {"36″06′13° 140", "latitude '36″06′13°' has its unit marks out of order"},
        {"36s06d13m 140", "latitude '36s06d13m' has its unit marks out of order"},
        {"W36 140", "latitude 'W36' has a longitude's hemisphere letter"},
        {"36 N140", "longitude 'N140' has a latitude's hemisphere letter"},
        {"-36S 140", "latitude '-36S' has more than one sign or hemisphere letter"},
    };
    for (const auto& c : cases) {
        const result r = run({"forward", "-z", "9"}, std::string(c.row) + "\n");
        EXPECT_EQ(r.status, 1) << c.row;
        EXPECT_EQ(r.out, std::string(c.row) + " nan nan\n");
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
    // A trailing letter in colon form counts: south, as with the marks.
    const result colon = run({"forward", "-z", "9", "0:30S", "140"});
    const result marks = run({"forward", "-z", "9", "0°30′S", "140"});
    const result sign = run({"forward", "-z", "9", "--", "-0.5", "140"});
    EXPECT_EQ(colon.status, 0) << colon.err;
    EXPECT_EQ(colon.out, sign.out);
    EXPECT_EQ(marks.out, sign.out);
}

} // namespace
