#!/usr/bin/env bash
# The Python stage: builds the package gexo (python/) as a wheel with Debian's
# tools alone, installs it into a temporary folder, and runs its tests with
# Debian's Python: the C function's bits (libgexo.so of the ci build, through
# ctypes), pyproj, broadcasting and errors, and a Dask cluster of worker
# processes.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/lib.sh
need_packages $BUILD_PACKAGES $PYTHON_PACKAGES $PYTHON_TEST_PACKAGES

PYTHON=/usr/bin/python3
started=$(date +%s)

echo "== the C function to compare with (ci preset)"
cmake --preset ci >/dev/null
cmake --build --preset ci --target gexo -j "${CMAKE_BUILD_PARALLEL_LEVEL:-4}" >/dev/null
library="$PWD/build/ci/lib/libgexo.so"

work=$(mktemp -d /tmp/gexo-python.XXXXXX)
trap 'rm -rf "$work"' EXIT

echo "== wheel: python3 -m build --wheel --no-isolation python"
CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-4} \
    $PYTHON -m build --wheel --no-isolation --outdir "$work/dist" python >"$work/build.log" 2>&1 ||
    { cat "$work/build.log"; exit 1; }
wheel=$(ls "$work"/dist/gexo-*.whl)
echo "$(basename "$wheel")"

echo "== installed into a temporary folder"
$PYTHON -m pip install --quiet --root-user-action=ignore --no-deps --no-index --target "$work/site" "$wheel"

echo "== pytest"
# Dask's worker processes inherit PYTHONPATH, so they import the same gexo.
status=0
(cd "$work" && PYTHONPATH="$work/site" GEXO_C_LIBRARY="$library" \
    $PYTHON -m pytest -q -rs "$OLDPWD/python/tests") 2>&1 | tee "$work/pytest.log" ||
    status=${PIPESTATUS[0]}
if [ "$status" -eq 5 ]; then
    echo "pytest collected no tests"
    exit 1
fi
[ "$status" -eq 0 ] || exit "$status"
# Every test must run in CI: a skip there means a missing package or library.
if [ "${CI:-}" = "true" ] && tail -n 1 "$work/pytest.log" | grep -q skipped; then
    echo "tests were skipped (see above); in CI every Python test must run"
    exit 1
fi
echo "Python stage passed in $(($(date +%s) - started)) s"
