// The run: the conversion of files or of values given on the command line.
#pragma once

#include "columns.h"
#include "convert.h"
#include "encoding.h"
#include "options.h"

#include <optional>

namespace gexo_cli {

// The encodings asked for on the command line.
struct encodings {
    std::optional<encoding> in;  // nothing: detected per input
    std::optional<encoding> out; // nothing: the first input's
    bool bom = false;            // UTF-8 output starts with a byte-order mark
    bool keep_bom = true;        // an input's byte-order mark is copied to UTF-8 output
};

// Reads --encoding and --output-encoding; throws argument_error for a name
// it does not know.
encodings parse_encodings(const options& o);

// Converts the pairs given on the command line and prints the results alone;
// returns the exit status.
int convert_values(const options& o, settings s, gx::datum datum);

// Converts the input files (or standard input) into the output; returns the
// exit status.
int convert_files(const options& o, settings s, gx::datum datum, const column_choice& columns);

} // namespace gexo_cli
