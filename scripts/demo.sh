#!/usr/bin/env bash
# Builds the library and converts a few sample points from the command line.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/lib.sh
need_packages $BUILD_PACKAGES

cmake --preset default -DGEXO_BUILD_TESTS=OFF >/dev/null
cmake --build --preset default --target gexo_example

echo "GRS80 (datum 1), zone IX: a point in Tsukuba and the zone's origin"
build/default/gexo_example 1 9 36.103774791666666 140.08785504166664 36 139.83333333333334
echo "Bessel (datum 0), zone XIII"
build/default/gexo_example 0 13 43.0 145.0
