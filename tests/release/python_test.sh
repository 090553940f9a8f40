#!/usr/bin/env bash
# The Python source distribution and the wheel, each installed as its users
# install it: into a fresh virtual environment (which sees Debian's NumPy,
# pandas and Dask) in a folder that holds nothing else, with pip and no
# package index; then the package's tests (python/tests) run against the
# installed package, from that folder.
#
#   python_test.sh VERSION DIST_PYTHON C_LIBRARY WORK
#
# DIST_PYTHON holds gexo-VERSION.tar.gz and the wheel; C_LIBRARY is a
# libgexo.so whose C function the tests compare with.
set -euo pipefail
version=$1
dist=$(cd "$2" && pwd)
c_library=$(realpath "$3")
mkdir -p "$4"
work=$(cd "$4" && pwd)
repo=$(cd "$(dirname "$0")/../.." && pwd)
PYTHON=/usr/bin/python3
fail() { echo "python_test: $*" >&2; exit 1; }

sdist=$dist/gexo-$version.tar.gz
wheel=$(ls "$dist"/gexo-"$version"-*.whl)
for artefact in "$sdist" "$wheel"; do
    kind=wheel
    [ "$artefact" = "$sdist" ] && kind=sdist
    t0=$(date +%s)
    folder=$work/$kind
    rm -rf "$folder"
    mkdir -p "$folder"
    cp "$artefact" "$folder/"
    cd "$folder"
    echo "-- $(basename "$artefact") into a fresh virtual environment"
    $PYTHON -m venv --system-site-packages venv
    # No checkout to fall back on: GEXO_SOURCE_DIR is not set, and the folder
    # holds only the file.
    env -u GEXO_SOURCE_DIR venv/bin/python -m pip install --no-index --no-build-isolation \
        "./$(basename "$artefact")" >pip.log 2>&1 || { tail -n 40 pip.log; fail "pip install failed"; }
    where=$(venv/bin/python -c 'import gexo; print(gexo.__file__, gexo.__version__)')
    case $where in
    "$folder/venv/"*" $version") echo "import gexo: $where" ;;
    *) fail "import gexo gives $where, not the package installed in $folder/venv (version $version)" ;;
    esac
    status=0
    GEXO_C_LIBRARY=$c_library venv/bin/python -m pytest -q -rs -p no:cacheprovider \
        "$repo/python/tests" >pytest.log 2>&1 || status=$?
    tail -n 3 pytest.log
    [ "$status" -ne 5 ] || fail "pytest collected no tests"
    [ "$status" -eq 0 ] || { cat pytest.log; fail "the tests failed against the installed $kind"; }
    if [ "${CI:-}" = "true" ] && tail -n 1 pytest.log | grep -q skipped; then
        fail "tests were skipped (see above); in CI every Python test must run"
    fi
    echo "$kind: installed and tested in $(($(date +%s) - t0)) s"
done
