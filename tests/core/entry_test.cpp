// The exported function as a host calls it, with the notices recorded.
#include "call_cases.h"
#include "cases.h"
#include "core/projection.h"
#include "gexo.h"
#include "gexo/zone.hpp"
#include "recording_notice.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <thread>
#include <vector>

namespace {

using gx::test::bits;
using gx::test::call_case;
using gx::test::call_cases;
using gx::test::datum_field;
using gx::test::item_field;
using gx::test::outcome;
using gx::test::positive_infinity_bits;
using gx::test::take_notices;
using gx::test::zone_field;

// This calls projxy directly, with the selector 1 for X and 2 for Y as the table's outcomes use
// them. The value written into r is what gexo must return bit for bit.
double projected(std::int32_t selector, std::int32_t datum, std::int32_t zone, double lat,
                 double lon) {
    double r = 0.0;
    gx::detail::projxy(&selector, &datum, &zone, &lat, &lon, &r);
    return r;
}

// For each row of call_cases, an accepted call must return projxy's exact bits, be finite and
// leave no notice. A rejected call must return exactly +infinity, which compares above the largest
// double and so is no NaN. It must also leave one notice naming the rejected field (datum, zone or
// item), with a null owner, the caption " caution !" and the style 0x10000.
TEST(Entry, AcceptsAndRejectsAsTheTableSays) {
    const double lat = 36.103774791666666;
    const double lon = 140.08785504166664;
    for (const call_case& c : call_cases) {
        // A null item is printed as "(null)" because streaming a null const char* is undefined.
        SCOPED_TRACE(testing::Message() << "datum " << c.datum << " zone " << c.zone << " item '"
                                        << (c.item ? c.item : "(null)") << "'");
        const double r = gexo(&c.datum, &c.zone, &lat, &lon, c.item);
        // Notices are taken after every call, so each case sees only those its own call recorded.
        const auto notices = take_notices();
        switch (c.expected) {
        case outcome::x:
        case outcome::y:
            EXPECT_TRUE(notices.empty());
            EXPECT_EQ(bits(r),
                      bits(projected(c.expected == outcome::x ? 1 : 2, c.datum, c.zone, lat, lon)));
            EXPECT_TRUE(std::isfinite(r));
            break;
        default: {
            EXPECT_EQ(bits(r), positive_infinity_bits);
            EXPECT_GT(r, std::numeric_limits<double>::max()); // not a NaN
            ASSERT_EQ(notices.size(), 1u);
            const std::string& expected = c.expected == outcome::datum_notice  ? datum_field
                                          : c.expected == outcome::zone_notice ? zone_field
                                                                               : item_field;
            EXPECT_EQ(notices[0].field, expected);
            EXPECT_EQ(notices[0].owner, nullptr);
            EXPECT_EQ(notices[0].caption, " caution !");
            EXPECT_EQ(notices[0].style, 0x10000u);
        }
        }
    }
}

// A rejected call must leave nothing behind. The next valid calls give Tsukuba's reference bits,
// and the three calls leave only the one notice of the rejection.
TEST(Entry, ValidCallRightAfterRejectedOneIsNormal) {
    const std::int32_t datum = 1, zone = 9, bad_zone = 20;
    const double lat = 36.103774791666666, lon = 140.08785504166664;
    EXPECT_EQ(bits(gexo(&datum, &bad_zone, &lat, &lon, "X")), positive_infinity_bits);
    EXPECT_EQ(bits(gexo(&datum, &zone, &lat, &lon, "X")), bits(11543.688321483321));
    EXPECT_EQ(bits(gexo(&datum, &zone, &lat, &lon, "Y")), bits(22916.243554318808));
    EXPECT_EQ(take_notices().size(), 1u);
}

// X is compared by bits; Y is compared as a double, where 0.0 and -0.0 are equal.
TEST(Entry, ReferencePointsThroughTheEntryPoint) {
    for (const auto& c : gx::test::reference_points) {
        EXPECT_EQ(bits(gexo(&c.datum, &c.zone, &c.lat, &c.lon, "X")), bits(c.x)) << c.lat;
        EXPECT_EQ(gexo(&c.datum, &c.zone, &c.lat, &c.lon, "Y"), c.y) << c.lat;
    }
    EXPECT_TRUE(take_notices().empty());
}

// Two pages: the first readable (and never writable), the second unreadable.
class guarded_memory {
  public:
    // Both pages are mapped readable and writable, then the second is made inaccessible. Memory
    // that begins exactly at the end of the first page faults on any access.
    guarded_memory() : page_(static_cast<std::size_t>(sysconf(_SC_PAGESIZE))) {
        void* p =
            mmap(nullptr, 2 * page_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED) throw std::runtime_error("mmap");
        base_ = static_cast<char*>(p);
        mprotect(base_ + page_, page_, PROT_NONE);
    }
    ~guarded_memory() { munmap(base_, 2 * page_); }
    char* readable() { return base_; }
    const double* unreadable_double() { return reinterpret_cast<const double*>(base_ + page_); }
    void freeze() { mprotect(base_, page_, PROT_READ); }

  private:
    std::size_t page_;
    char* base_;
};

// Latitude, longitude and the item pointer of the first two calls all lie in the inaccessible
// page. So datum and zone must be checked before any of them is read, and the item "Q" must be
// rejected without reading the position.
TEST(Entry, RejectedCallsNeverReadThePosition) {
    guarded_memory mem;
    const double* lat = mem.unreadable_double();
    const double* lon = lat + 1;
    const char* no_item = reinterpret_cast<const char*>(lat);
    const std::int32_t good_datum = 1, good_zone = 9, bad_datum = 3, bad_zone = 0;
    // Reading through any of these would end the test with a fault.
    EXPECT_EQ(bits(gexo(&bad_datum, &good_zone, lat, lon, no_item)), positive_infinity_bits);
    EXPECT_EQ(bits(gexo(&good_datum, &bad_zone, lat, lon, no_item)), positive_infinity_bits);
    EXPECT_EQ(bits(gexo(&good_datum, &good_zone, lat, lon, "Q")), positive_infinity_bits);
    EXPECT_EQ(take_notices().size(), 3u);
}

TEST(Entry, NeverWritesThroughItsArguments) {
    guarded_memory mem;
    struct args {
        std::int32_t datum, zone;
        double lat, lon;
        char item[4];
    };
    // Placement new builds the arguments at the start of the readable page, before freeze makes it
    // read-only; "Y" fits in char[4] with its terminator.
    auto* a = new (mem.readable()) args{1, 9, 36.103774791666666, 140.08785504166664, "Y"};
    mem.freeze(); // a write through any argument would fault
    EXPECT_EQ(bits(gexo(&a->datum, &a->zone, &a->lat, &a->lon, a->item)), bits(22916.243554318808));
}

// The jobs cover every zone with 60 points each. The datum cycles through 0, 1 and 2, latitude
// runs from 20 to 44.19 and longitude from 122 to 155.63 (20 + 0.41·59 and 122 + 0.57·59). The
// sequential results are computed first, then eight threads repeat all jobs five times. Odd
// threads add a rejected call with zone 0 after each job, so each of them must record 5 ×
// jobs.size() notices and even threads none. The results are compared bit for bit with memcmp.
TEST(Entry, ManyThreadsGiveTheSequentialResults) {
    struct job {
        std::int32_t datum, zone;
        double lat, lon;
    };
    std::vector<job> jobs;
    for (std::int32_t zone = gx::zone::first; zone <= gx::zone::last; ++zone) {
        for (int i = 0; i < 60; ++i) {
            jobs.push_back({i % 3, zone, 20.0 + 0.41 * i, 122.0 + 0.57 * i});
        }
    }
    std::vector<double> expected;
    for (const job& j : jobs) {
        expected.push_back(gexo(&j.datum, &j.zone, &j.lat, &j.lon, "X"));
        expected.push_back(gexo(&j.datum, &j.zone, &j.lat, &j.lon, "Y"));
    }

    constexpr std::size_t thread_count = 8;
    std::vector<std::vector<double>> got(thread_count);
    std::vector<std::size_t> notice_counts(thread_count);
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < thread_count; ++t) {
        threads.emplace_back([&, t] {
            const std::int32_t bad_zone = 0;
            for (int round = 0; round < 5; ++round) {
                // The results are cleared each round, so only the last round is compared; every
                // round must still run without fault.
                got[t].clear();
                for (const job& j : jobs) {
                    got[t].push_back(gexo(&j.datum, &j.zone, &j.lat, &j.lon, "X"));
                    got[t].push_back(gexo(&j.datum, &j.zone, &j.lat, &j.lon, "Y"));
                    if (t % 2 == 1) gexo(&j.datum, &bad_zone, &j.lat, &j.lon, "X");
                }
            }
            // Each thread's count matches its own rejections only, so take_notices here returns
            // the notices recorded by this thread.
            notice_counts[t] = take_notices().size();
        });
    }
    for (auto& th : threads)
        th.join();
    for (std::size_t t = 0; t < thread_count; ++t) {
        ASSERT_EQ(got[t].size(), expected.size());
        EXPECT_EQ(std::memcmp(got[t].data(), expected.data(), expected.size() * sizeof(double)), 0)
            << "thread " << t;
        EXPECT_EQ(notice_counts[t], t % 2 == 1 ? 5 * jobs.size() : 0u) << "thread " << t;
    }
}

} // namespace
