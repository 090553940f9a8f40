// A failure outside a row (a file that cannot be read or written, a header
// without the columns asked for): reported once, and the run ends with exit
// status 1.
#pragma once

#include <string>

namespace gexo_cli {

struct fatal {
    std::string message;
};

} // namespace gexo_cli
