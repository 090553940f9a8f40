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

# The Debian mirror of this machine's apt sources that serves SUITE (bookworm):
# the first URI of an enabled "deb" entry whose suites hold SUITE, in
# ROOT/etc/apt/sources.list, sources.list.d/*.list (one-line form) and
# sources.list.d/*.sources (deb822 form). Prints nothing when there is none.
#   debian_mirror SUITE [ROOT]
debian_mirror() {
    local suite=$1 root=${2:-} f
    for f in "$root"/etc/apt/sources.list "$root"/etc/apt/sources.list.d/*.list; do
        [ -f "$f" ] || continue
        awk -v s="$suite" '$1 == "deb" {
            i = 2
            if ($i ~ /^\[/) { while (i <= NF && $i !~ /\]$/) i++; i++ }
            if ($(i + 1) == s) { print $i; exit }
        }' "$f"
    done
    for f in "$root"/etc/apt/sources.list.d/*.sources; do
        [ -f "$f" ] || continue
        awk -v s="$suite" '
        function entry() {
            if ((" " types " ") ~ / deb / && enabled != "no" && (" " suites " ") ~ (" " s " ") &&
                uris != "") { split(uris, u, " "); print u[1]; done = 1; exit }
            types = uris = suites = enabled = ""
        }
        /^[[:space:]]*$/ { entry(); next }
        /^#/ { next }
        tolower($1) == "types:" { $1 = ""; types = $0 }
        tolower($1) == "uris:" { $1 = ""; uris = $0 }
        tolower($1) == "suites:" { $1 = ""; suites = $0 }
        tolower($1) == "enabled:" { enabled = tolower($2) }
        END { if (!done) entry() }' "$f"
    done | head -n 1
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
# scripts/release.sh: the builds of every artefact (MinGW-w64 for the Windows
# files), the Debian package's tools and lintian.
RELEASE_PACKAGES="$BUILD_PACKAGES $PYTHON_PACKAGES g++-mingw-w64-i686 g++-mingw-w64-x86-64
    g++-mingw-w64-x86-64-posix binutils-mingw-w64-i686 binutils-mingw-w64-x86-64
    git dpkg-dev debhelper lintian"
