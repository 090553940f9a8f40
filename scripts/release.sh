#!/usr/bin/env bash
# Makes the release artefacts of the current commit into dist/:
#
#   gexo-VERSION.tar.gz                  the source archive (git archive of HEAD)
#   gexo_VERSION_ARCH.deb                the Debian package, built from the source archive
#   python/gexo-VERSION.tar.gz           the Python source distribution (with the C++ sources)
#   python/gexo-VERSION-*.whl            the Python wheel, built from that source distribution
#   gexo-VERSION-windows.zip             the Windows DLLs, gexo.exe, headers, VBA module
#   SHA256SUMS                           the checksums of all of them
#
# VERSION is the release number in the file VERSION. The working tree must
# be clean (a release is made from a commit), and the tools must be
# installed (RELEASE_PACKAGES in scripts/lib.sh); otherwise the script stops
# with one sentence saying what is wrong. It installs nothing itself.
# Intermediate files go to build/release/; the Windows builds are the
# build/mingw32, build/mingw64 and build/mingw64-cli trees, built from the
# clean checkout (the same files as the source archive).
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/lib.sh

say() { echo "scripts/release.sh: $*" >&2; }
stop() { say "$*"; exit 1; }

# A clean tree at a commit.
git rev-parse --verify -q HEAD >/dev/null 2>&1 ||
    stop "this is not a git checkout with a commit; a release is made from a commit of the gexo repository."
if [ -n "$(git status --porcelain --untracked-files=normal)" ]; then
    stop "the working tree has changes that are not committed (see git status); commit or stash them, a release is made from a clean commit."
fi

# The tools, each with the Debian package that brings it.
missing=()
need_command() { command -v "$1" >/dev/null 2>&1 || missing+=("$1 ($2)"); }
need_command cmake cmake
need_command cpack cmake
need_command dpkg-buildpackage dpkg-dev
need_command dpkg-checkbuilddeps dpkg-dev
need_command dh debhelper
need_command lintian lintian
need_command sha256sum coreutils
need_command i686-w64-mingw32-g++-win32 g++-mingw-w64-i686
need_command x86_64-w64-mingw32-g++-win32 g++-mingw-w64-x86-64
need_command x86_64-w64-mingw32-g++-posix g++-mingw-w64-x86-64-posix
need_command i686-w64-mingw32-windres binutils-mingw-w64-i686
need_command x86_64-w64-mingw32-windres binutils-mingw-w64-x86-64
PYTHON=/usr/bin/python3
if ! [ -x "$PYTHON" ]; then
    missing+=("$PYTHON (python3)")
elif ! "$PYTHON" -c 'import build, setuptools, wheel' 2>/dev/null; then
    missing+=("Python's build, setuptools and wheel (python3-build python3-setuptools python3-wheel)")
fi
# What building the libraries and the Python module links or includes.
if command -v dpkg-query >/dev/null 2>&1; then
    for p in libhwy-dev libcli11-dev libfast-float-dev pybind11-dev python3-dev; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" ||
            missing+=("$p")
    done
fi
if [ ${#missing[@]} -gt 0 ]; then
    list=$(printf '%s, ' "${missing[@]}")
    stop "missing: ${list%, }; install the release's tools first (as root: . scripts/lib.sh && need_packages \$RELEASE_PACKAGES)."
fi

version=$(cat VERSION)
[[ "$version" =~ ^[0-9]+\.[0-9]+\.[0-9]+$ ]] || stop "VERSION holds '$version', not MAJOR.MINOR.PATCH."
commit=$(git rev-parse --short HEAD)
jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
export CMAKE_BUILD_PARALLEL_LEVEL=$jobs
work=$PWD/build/release
dist=$PWD/dist
rm -rf "$work" "$dist"
mkdir -p "$work" "$dist/python"
started=$(date +%s)

# Runs a step with its output in build/release/NAME.log, shown when it fails.
step() {
    local name=$1
    shift
    local t0
    t0=$(date +%s)
    if ! "$@" >"$work/$name.log" 2>&1; then
        tail -n 40 "$work/$name.log" >&2
        stop "the step '$name' failed (whole log: build/release/$name.log)."
    fi
    echo "   $name: $(($(date +%s) - t0)) s"
}

# The source tree of the archive, unpacked into build/release/NAME.
unpack() {
    mkdir -p "$work/$1"
    tar -xzf "$dist/gexo-$version.tar.gz" -C "$work/$1"
}

echo "== gexo $version, commit $commit, into dist/"

echo "-- source archive"
git archive --format=tar.gz --prefix="gexo-$version/" -o "$dist/gexo-$version.tar.gz" HEAD

echo "-- Debian package"
unpack deb
tree=$work/deb/gexo-$version
# debian/ from packaging/debian, with the changelog (this release) and the
# copyright file (LICENSE, in the machine-readable format) made here.
cp -r "$tree/packaging/debian" "$tree/debian"
maintainer=$(sed -n 's/^Maintainer: //p' "$tree/debian/control")
{
    echo "gexo ($version) bookworm; urgency=medium"
    echo
    echo "  * Release $version, commit $commit: see CHANGELOG.md beside this file."
    echo
    echo " -- $maintainer  $(git log -1 --format=%aD HEAD)"
} >"$tree/debian/changelog"
{
    echo "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/"
    echo "Upstream-Name: gexo"
    echo
    echo "Files: *"
    echo "Copyright: $(sed -n 's/^Copyright (c) //p' LICENSE | head -n 1)"
    echo "License: Expat"
    echo
    echo "License: Expat"
    # The license's text: LICENSE after its title and copyright lines.
    sed '1,/^Copyright /d' LICENSE | sed '/./,$!d' | sed 's/^$/./; s/^/ /'
} >"$tree/debian/copyright"
(cd "$tree" && dpkg-checkbuilddeps) >"$work/builddeps.log" 2>&1 ||
    stop "$(sed -n 's/.*\(Unmet build dependencies: .*\)/\1/p' "$work/builddeps.log" | head -n 1)."
step dpkg-buildpackage sh -c "cd '$tree' && dpkg-buildpackage --build=binary --no-sign -j$jobs"
deb=$(cd "$work/deb" && ls gexo_"$version"_*.deb)
cp "$work/deb/$deb" "$dist/"
step lintian lintian --fail-on error,warning,info --display-info "$dist/$deb"

echo "-- Python source distribution and wheel"
unpack python
step python-build "$PYTHON" -m build --no-isolation --outdir "$dist/python" "$work/python/gexo-$version/python"

echo "-- Windows ZIP"
for preset in mingw32 mingw64 mingw64-cli; do
    step "configure-$preset" cmake --preset "$preset"
    step "build-$preset" cmake --build --preset "$preset"
done
rm -f build/mingw64/gexo-*-windows.zip
step cpack sh -c "cd build/mingw64 && cpack -G ZIP"
cp "build/mingw64/gexo-$version-windows.zip" "$dist/"

(cd "$dist" && find . -type f ! -name SHA256SUMS | sed 's|^\./||' | sort | xargs sha256sum >SHA256SUMS)
echo "== dist/ ($(($(date +%s) - started)) s):"
(cd "$dist" && find . -type f | sed 's|^\./||' | sort | xargs ls -l | awk '{ printf "   %10d  %s\n", $5, $9 }')
