#!/usr/bin/env bash
# The sanitizer stage: builds everything with AddressSanitizer and
# UndefinedBehaviorSanitizer (preset asan), then with ThreadSanitizer (preset
# tsan), and runs the whole ctest suite under each; it includes the gexo
# command's hostile-input checks (tests/cli/hostile.sh). The test presets
# leave out three tests that cannot hold in a sanitized build: the exports
# check (the library then needs the sanitizer runtime) and the two that load
# the library into programs built without it (Python, the installed-package
# consumer).
# Both presets compile with -O2 and line tables only (-g1): a report still
# names each frame's function, file and line; full debug information (-g)
# cost a third more compiler time and checks nothing more.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/lib.sh
need_packages $BUILD_PACKAGES googletest libgtest-dev libgeographiclib-dev python3 $SANITIZER_PACKAGES

for preset in asan tsan; do
    started=$(date +%s)
    echo "== $preset: build"
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset"
    echo "== $preset: ctest"
    ctest --preset "$preset" -j "${CTEST_PARALLEL_LEVEL:-4}"
    echo "$preset stage passed in $(($(date +%s) - started)) s"
done
