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

# As many compilers and tests at once as the machine has cores, in every
# stage (a stage run alone uses its own default).
jobs=$(nproc)
export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-$jobs}
export CTEST_PARALLEL_LEVEL=${CTEST_PARALLEL_LEVEL:-$jobs}

echo "== build and test (Linux)"
cmake --preset ci
cmake --build --preset ci
ctest --preset ci -j "$CTEST_PARALLEL_LEVEL"

# Further stages (the Windows DLLs, ...) each install what they need.
for stage in scripts/test-*.sh; do
    [ -e "$stage" ] || continue
    # The release stage builds the Python package twice from the source
    # distribution (the wheel it ships, and pip's install of the source
    # distribution) and runs python/tests against each installed package;
    # the documentation's test builds it from the checkout as docs/python.md
    # says. The Python stage (a wheel from the checkout, the same tests)
    # would repeat them: it is the quick check of a change to python/.
    if [ "$stage" = scripts/test-python.sh ] && [ -e scripts/test-release.sh ]; then
        echo "== $stage: left out, scripts/test-release.sh runs python/tests against the released packages"
        continue
    fi
    echo "== $stage"
    bash "$stage"
done
