// The exported entry point: tests the datum code, the zone number and the
// item letter, in that order, and hands a call that passes them to projxy.
#include "gexo.h"

#include "core/fpguard.h"
#include "core/notice.h"
#include "core/projection.h"
#include "core/tables.h"

#include <cstdint>
#include <limits>

namespace {

using namespace gx::detail;

constexpr std::int32_t select_x = 1;
constexpr std::int32_t select_y = 2;

// The notice runs in the default floating-point environment too: the message
// box's own code must neither trap on exceptions the caller has unmasked nor
// leave its flags (Wine's raises inexact) in the caller's environment.
double reject(const notice_field& field) {
    {
        fp_guard guard;
        show_notice(nullptr, field.bytes, notice_caption, notice_style);
    }
    return std::numeric_limits<double>::infinity();
}

} // namespace

extern "C" GEXO_API double GEXO_CALL gexo(const std::int32_t* datum, const std::int32_t* zone,
                                          const double* lat, const double* lon, const char* item) {
    if (static_cast<std::uint32_t>(*datum) >= datum_count) return reject(datum_notice);
    if (*zone < zone_min || *zone > zone_max) return reject(zone_notice);

    // Only the first byte counts; a null pointer counts as an empty text.
    const char letter = item != nullptr ? *item : '\0';
    const std::int32_t* selector;
    if (letter == 'X' || letter == 'x') {
        selector = &select_x;
    } else if (letter == 'Y' || letter == 'y') {
        selector = &select_y;
    } else {
        return reject(item_notice);
    }

    double result = 0.0;
    {
        fp_guard guard;
        projxy(selector, datum, zone, lat, lon, &result);
    }
    return result;
}
