#!/usr/bin/env bash
# The fuzzing stage: builds the libFuzzer targets of the gexo command's
# readers, printer and row converter, and runs each a few seconds from the
# committed corpus (a smoke run: FUZZ_SECONDS, default 5). Longer hunts:
# fuzz/run.sh SECONDS.
set -euo pipefail
cd "$(dirname "$0")/.."
exec bash fuzz/run.sh "${FUZZ_SECONDS:-5}"
