// The run: the conversion of files or of values given on the command line.
#pragma once

#include "columns.h"
#include "convert.h"
#include "options.h"

namespace gexo_cli {

// Converts the pairs given on the command line and prints the results alone;
// returns the exit status.
int convert_values(const options& o, settings s, const gx::projection& proj);

// Converts the input files (or standard input) into the output; returns the
// exit status.
int convert_files(const options& o, settings s, const gx::projection& proj,
                  const column_choice& columns);

} // namespace gexo_cli
