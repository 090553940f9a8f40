# Shared by the scripts: installs the Debian packages named, those missing only.
need_packages() {
    missing=""
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" ||
            missing="$missing $p"
    done
    [ -z "$missing" ] && return 0
    echo "installing:$missing"
    if [ "$(id -u)" -ne 0 ]; then SUDO=sudo; else SUDO=; fi
    $SUDO apt-get -o DPkg::Lock::Timeout=600 update -qq
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends $missing
}

# What building the library needs.
BUILD_PACKAGES="cmake make g++ libc6-dev"

# What the C++ API and the gexo command (tools/) add to the build.
BUILD_PACKAGES="$BUILD_PACKAGES libcli11-dev libfast-float-dev"

# The fast batch projection (SIMD with run-time dispatch) is part of the build.
BUILD_PACKAGES="$BUILD_PACKAGES libhwy-dev"

# The tests, configured with every build (GoogleTest, GeographicLib as the
# reference for the C++ API, Python for the independent evaluation and the
# README check), so that a build tree made by the demo also runs them.
BUILD_PACKAGES="$BUILD_PACKAGES googletest libgtest-dev libgeographiclib-dev python3 git"
# groff reads the man page gexo(1) in the test that it says what the help says.
BUILD_PACKAGES="$BUILD_PACKAGES groff-base"
# The benchmarks against the peer libraries and cs2cs (bench/run.sh, bench/cli.sh).
BENCH_PACKAGES="libbenchmark-dev libgeographiclib-dev libproj-dev proj-bin time python3"

# The sanitizer builds (scripts/test-sanitizers.sh): GCC's sanitizer runtimes
# come with g++; coreutils' env --default-signal and iconv for the hostile checks.
SANITIZER_PACKAGES="coreutils libc-bin"
# The fuzzers (fuzz/run.sh, scripts/test-fuzz.sh): clang with libFuzzer and
# its sanitizer runtimes, GMP for the exact reference of the angle fuzzer.
FUZZ_PACKAGES="clang-14 libclang-rt-14-dev libgmp-dev"
# The Python package (python/): building it, then its tests and benchmark.
PYTHON_PACKAGES="python3-dev python3-numpy python3-pip python3-setuptools python3-wheel python3-build pybind11-dev"
PYTHON_TEST_PACKAGES="python3-pytest python3-hypothesis python3-pandas python3-pyproj python3-dask python3-distributed python3-mypy"
