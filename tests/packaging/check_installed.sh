#!/bin/sh
# Checks an installed gexo as its users meet it: the command and its
# version, the libraries' names and SONAME, the pkg-config files and the
# CMake package with their version, and C and C++ programs built through
# each, run.
#
#   check_installed.sh VERSION CONSUMER WORK PREFIX [private]
#
# VERSION is the release number the installation must carry; CONSUMER is
# tests/packaging/consumer; WORK an empty folder to build in; PREFIX where
# gexo is installed. Without "private" the system must find it by itself
# (a Debian package in /usr, or /usr/local after ldconfig); with it, PREFIX
# is a tree that cmake --install made, given to each tool.
set -eu
version=$1
consumer=$2
work=$3
prefix=$4
mkdir -p "$work"
fail() { echo "check_installed: $*" >&2; exit 1; }

cmake_prefix=
run_env=
if [ "${5:-}" = private ]; then
    PATH=$prefix/bin:$PATH
    PKG_CONFIG_PATH=$(dirname "$(find "$prefix" -name gexo.pc | head -n 1)")
    export PATH PKG_CONFIG_PATH
    cmake_prefix="-DCMAKE_PREFIX_PATH=$prefix"
fi

# The command, found on PATH, finds its library by itself.
[ "$(command -v gexo)" = "$prefix/bin/gexo" ] || fail "gexo is '$(command -v gexo)', not $prefix/bin/gexo"
out=$(gexo --version)
[ "$out" = "gexo $version" ] || fail "gexo --version printed '$out', not 'gexo $version'"
out=$(gexo forward -z 9 36.103774791666666 140.08785504166664)
[ "$out" = "11543.6883 22916.2436" ] || fail "gexo printed $out"

# pkg-config: the version, the libraries' names and SONAMEs, then a C and a
# C++ program (gexocpp carries -std=c++20).
for pc in gexo gexocpp; do
    out=$(pkg-config --modversion $pc) || fail "pkg-config does not find $pc"
    [ "$out" = "$version" ] || fail "pkg-config $pc gives version $out"
done
libdir=$(pkg-config --variable=libdir gexo)
case $libdir in "$prefix"/*) ;; *) fail "pkg-config's gexo is in $libdir, not under $prefix" ;; esac
major=${version%%.*}
for lib in gexo gexocpp; do
    [ -f "$libdir/lib$lib.so.$version" ] || fail "no $libdir/lib$lib.so.$version"
    soname=$(objdump -p "$libdir/lib$lib.so.$version" | awk '$1 == "SONAME" { print $2 }')
    [ "$soname" = "lib$lib.so.$major" ] || fail "lib$lib.so.$version has SONAME '$soname'"
done
# shellcheck disable=SC2046
cc "$consumer/main.c" -o "$work/c_pkgconfig" $(pkg-config --cflags --libs gexo)
# shellcheck disable=SC2046
c++ "$consumer/main.cpp" -o "$work/cpp_pkgconfig" $(pkg-config --cflags --libs gexocpp gexo)
[ "${5:-}" = private ] && run_env="LD_LIBRARY_PATH=$libdir"
c_expected="-110806.21457970515"
cpp_expected="11543.688321483321 22916.243554318808
11543.688321483321 22916.243554318808
0 36.103774791666666 zone 9 IX EPSG 6677
caught: gx::zone: zone number must be 1 to 19, not 20"
out=$(env $run_env "$work/c_pkgconfig")
[ "$out" = "$c_expected" ] || fail "the C program (pkg-config) printed $out"
out=$(env $run_env "$work/cpp_pkgconfig")
[ "$out" = "$cpp_expected" ] || fail "the C++ program (pkg-config) printed $out"

# CMake: find_package(gexo) with its version, the same two programs.
# shellcheck disable=SC2086
cmake -S "$consumer" -B "$work/cmake" $cmake_prefix >"$work/configure.log" ||
    { cat "$work/configure.log"; fail "the consumer project does not configure"; }
grep -q -- "-- gexo $version found in $prefix/" "$work/configure.log" ||
    { cat "$work/configure.log"; fail "find_package(gexo) did not find version $version under $prefix"; }
cmake --build "$work/cmake" >"$work/build.log" || { cat "$work/build.log"; fail "build failed"; }
out=$("$work/cmake/consumer_c")
[ "$out" = "$c_expected" ] || fail "the C program (CMake) printed $out"
out=$("$work/cmake/consumer")
[ "$out" = "$cpp_expected" ] || fail "the C++ program (CMake) printed $out"
echo "installed gexo $version: the command, pkg-config and CMake consumers in C and C++: ok"
