# Shared by the scripts. Not root: sudo does what needs root.
if [ "$(id -u)" -ne 0 ]; then SUDO=sudo; else SUDO=; fi

# Installs the Debian packages named, those missing only; apt's output goes to
# a log, shown when it fails.
need_packages() {
    missing=""
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" ||
            missing="$missing $p"
    done
    [ -z "$missing" ] && return 0
    echo "installing Debian's packages:$missing"
    apt_log=$(mktemp "${TMPDIR:-/tmp}/gexo-apt.XXXXXX")
    if ! { $SUDO apt-get -o DPkg::Lock::Timeout=600 update -qq &&
        $SUDO env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 install -y -qq \
            --no-install-recommends $missing; } >"$apt_log" 2>&1; then
        tail -n 30 "$apt_log" >&2
        echo "apt-get failed (its whole output: $apt_log)" >&2
        return 1
    fi
    rm -f "$apt_log"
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

# The Debian mirror for bookworm: the value of the variable named, when set,
# else the one of this machine's apt sources (debian_mirror); fails, saying
# where to give one, when there is none.
#   bookworm_mirror VARIABLE [ROOT]
bookworm_mirror() {
    local m=${!1:-$(debian_mirror bookworm "${2:-}")}
    if [ -z "$m" ]; then
        echo "$0: this machine's apt sources (/etc/apt/sources.list, /etc/apt/sources.list.d/*.list" \
            "and *.sources) name no Debian mirror for bookworm; give a mirror's URL in $1." >&2
        return 1
    fi
    echo "$m"
}

# The HTTP proxy apt is told to use, if any.
apt_proxy() {
    apt-config dump 2>/dev/null | sed -n 's/^Acquire::http::Proxy "\(.*\)";$/\1/p' | head -n1
}

# What building the library, the C++ API and the gexo command needs (the
# command's argument parsing and number reading are header-only libraries;
# Python makes its help text and man page; highway is the fast batch
# projection: SIMD with run-time dispatch).
LIBRARY_PACKAGES="cmake make g++ libc6-dev libcli11-dev libfast-float-dev libhwy-dev python3"

# The tests, configured with every build (GoogleTest, GeographicLib as the
# reference for the C++ API, Python for the independent evaluation and the
# documentation's check), so that a build tree made by the demo also runs them;
# sympy and mpmath for the checks of the series and fits against their
# derivation (scripts/derive/).
BUILD_PACKAGES="$LIBRARY_PACKAGES googletest libgtest-dev libgeographiclib-dev git"
BUILD_PACKAGES="$BUILD_PACKAGES python3-sympy python3-mpmath"
# pkg-config: the installed package's test and docs/library.md's compile lines.
BUILD_PACKAGES="$BUILD_PACKAGES pkg-config"
# groff reads the man page gexo(1) in the test that it says what the help says.
BUILD_PACKAGES="$BUILD_PACKAGES groff-base"
# The Windows files, cross-built with MinGW-w64 (docs/windows.md): the 32-bit
# and 64-bit DLLs (win32 thread model), gexo.exe (posix thread model, for
# std::thread); the command's header-only libraries and highway's headers.
WINDOWS_BUILD_PACKAGES="cmake make python3 g++-mingw-w64-i686 g++-mingw-w64-x86-64
    g++-mingw-w64-x86-64-posix binutils-mingw-w64-i686 binutils-mingw-w64-x86-64 libcli11-dev
    libfast-float-dev libhwy-dev"
# Their tests (scripts/test-windows.sh): Wine and a display for the 64-bit
# files, Unicorn for the CPU emulator, QEMU, debootstrap and e2fsprogs for the
# VM that runs 32-bit Wine, the Japanese locale.
WINDOWS_TEST_PACKAGES="wine wine64 xvfb libunicorn-dev pkg-config googletest libgtest-dev locales
    qemu-system-x86 debootstrap e2fsprogs"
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
# Dask with its local cluster, and pandas (docs/python.md's examples use them).
PYTHON_DASK_PACKAGES="python3-pandas python3-dask python3-distributed"
PYTHON_TEST_PACKAGES="python3-pytest python3-hypothesis python3-pyproj python3-mypy $PYTHON_DASK_PACKAGES"
# scripts/release.sh: the builds of every artefact (the Windows files with
# MinGW-w64), the Debian package's tools (build-essential, which
# dpkg-buildpackage requires) and lintian.
RELEASE_PACKAGES="$LIBRARY_PACKAGES $PYTHON_PACKAGES $WINDOWS_BUILD_PACKAGES git build-essential
    dpkg-dev debhelper lintian"
