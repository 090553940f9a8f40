// The calls that the Windows DLLs are run on, with the Linux build's results.
#pragma once

#include "case_file.h"

#include <vector>

namespace gx::wintest {

// The reference points (X and Y), the accept/reject table at a point in
// Tsukuba, a grid around the origin of every zone for every datum, and the
// special positions (poles, equator 90 degrees off, NaN and infinite input).
std::vector<host_case> make_case_table();

} // namespace gx::wintest
