// Where records end, however the input is cut into reads.
#include "records.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using gexo_cli::record_scanner;

// The ends of all records, scanning data in pieces cut at the given places.
std::vector<std::size_t> ends_in_pieces(const std::string& data, bool quotes,
                                        const std::vector<std::size_t>& cuts) {
    record_scanner scan(',', quotes);
    std::vector<std::size_t> ends;
    std::size_t from = 0;
    std::vector<std::size_t> bounds = cuts;
    bounds.push_back(data.size());
    for (const std::size_t to : bounds) {
        // One piece: every end in it, by taking the first end again and again.
        std::size_t p = from;
        for (;;) {
            const std::size_t e = scan.first_end(data.data(), p, to);
            if (e == record_scanner::npos) break;
            ends.push_back(e);
            p = e + 1;
        }
        from = to;
    }
    return ends;
}

TEST(Records, QuotedFieldsHoldLineBreaksWhereverTheInputIsCut) {
    const struct {
        std::string data;
        std::vector<std::size_t> ends; // positions of the line feeds that end records
    } cases[] = {
        {"a,b\nc,d\n", {3, 7}},           {"1,\"x\ny\",2\n3\n", {9, 11}}, // a line break in quotes
        {"1, \"x\ny\"\n2\n", {8, 10}},    // blanks before the opening quote
        {"1,\"a\"\"\nb\"\n2\n", {9, 11}}, // "" inside quotes
        {"1,ab\"c\nd\"\n", {6, 9}},       // a quote inside a field is no quote
        {"1,\"a\"b\"\n2\n", {7, 9}},      // text after the closing quote
        {"\"\n\",\"\n\"\n\n", {7, 8}},    // quoted line breaks in two fields
        {"1,\"never closed\n2\n3\n", {}}, // runs to the end
        {"\"\"\n\"\"\"\"\n", {2, 7}},     // empty quoted fields, one quote quoted
        {"a\r\nb\r\n", {2, 5}},           // CRLF: the line feed ends the record
    };
    for (const auto& c : cases) {
        // Whole, and cut once at every place.
        EXPECT_EQ(ends_in_pieces(c.data, true, {}), c.ends) << c.data;
        for (std::size_t cut = 0; cut <= c.data.size(); ++cut) {
            EXPECT_EQ(ends_in_pieces(c.data, true, {cut}), c.ends) << c.data << " cut at " << cut;
        }
        // Cut at every byte.
        std::vector<std::size_t> every;
        for (std::size_t i = 1; i < c.data.size(); ++i)
            every.push_back(i);
        EXPECT_EQ(ends_in_pieces(c.data, true, every), c.ends) << c.data;
        // last_end finds the last of them.
        record_scanner scan(',', true);
        const std::size_t last = scan.last_end(c.data.data(), 0, c.data.size());
        EXPECT_EQ(last, c.ends.empty() ? record_scanner::npos : c.ends.back()) << c.data;
        // Without quoting every line feed ends a record.
        std::vector<std::size_t> lines;
        for (std::size_t i = 0; i < c.data.size(); ++i) {
            if (c.data[i] == '\n') lines.push_back(i);
        }
        EXPECT_EQ(ends_in_pieces(c.data, false, {c.data.size() / 2}), lines) << c.data;
    }
}

TEST(Records, FieldsCountedInPiecesAsTheConverterSplitsThem) {
    const struct {
        const char* record;
        std::size_t fields;
    } cases[] = {
        {"a,b,c", 3},         {"", 1},           {"a,", 2},          {"\"a,b\",c", 2},
        {"\"a\"\",b\",c", 2}, {"x\"a,b\",c", 3}, {" \"a,b\" ,c", 2}, {"\"open,b,c", 1},
        {"\"a\"x,b", 2},
    };
    for (const auto& c : cases) {
        const std::string r = c.record;
        for (std::size_t cut = 0; cut <= r.size(); ++cut) {
            gexo_cli::field_counter n(',', true);
            n.feed(r.substr(0, cut));
            n.feed(r.substr(cut));
            EXPECT_EQ(n.fields(), c.fields) << r << " cut at " << cut;
        }
    }
}

} // namespace
