#!/usr/bin/env bash
# Installs what the tests need and runs every test, warnings treated as errors.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/lib.sh
need_packages $BUILD_PACKAGES googletest libgtest-dev binutils clang-format python3
need_packages libgeographiclib-dev pkg-config # C++ API checks, installed-package test
# The documentation's test installs the Python package as docs/python.md says,
# and runs its Dask example.
need_packages $PYTHON_PACKAGES $PYTHON_DASK_PACKAGES

echo "== formatting"
git ls-files '*.c' '*.cpp' '*.h' '*.hpp' | xargs clang-format --dry-run --Werror

echo "== build and test (Linux)"
cmake --preset ci
cmake --build --preset ci
ctest --preset ci

# Further stages (the Windows DLLs, ...) each install what they need.
for stage in scripts/test-*.sh; do
    [ -e "$stage" ] || continue
    echo "== $stage"
    bash "$stage"
done
