#!/bin/sh
# Installs the build tree into a fresh prefix, then builds and runs a consumer
# project with find_package(gexo), a C program with pkg-config, and the
# installed command.
set -eu
build=$1
consumer=$2
work=$3
rm -rf "$work"
mkdir -p "$work"
prefix=$work/prefix

cmake --install "$build" --prefix "$prefix" >"$work/install.log"
for f in include/gexo.h include/gexo.hpp bin/gexo share/man/man1/gexo.1; do
    [ -e "$prefix/$f" ] || { echo "missing $f" >&2; exit 1; }
done

cmake -S "$consumer" -B "$work/build" -DCMAKE_PREFIX_PATH="$prefix" >"$work/configure.log"
cmake --build "$work/build" >"$work/build.log"
out=$("$work/build/consumer")
echo "$out"
expected="11543.688321483321 22916.243554318808
11543.688321483321 22916.243554318808
caught: gx::zone: zone number must be 1 to 19, not 20"
[ "$out" = "$expected" ] || { echo "consumer printed something else" >&2; exit 1; }

# pkg-config, for builds without CMake.
pcdir=$(dirname "$(find "$prefix" -name gexo.pc | head -n 1)")
cat >"$work/c.c" <<'C'
#include <gexo.h>
#include <stdio.h>
int main(void) {
    const int32_t d = 0, z = 13;
    const double lat = 43.0, lon = 145.0;
    printf("%.17g\n", gexo(&d, &z, &lat, &lon, "x"));
    return 0;
}
C
# shellcheck disable=SC2046
cc "$work/c.c" -o "$work/c" $(PKG_CONFIG_PATH=$pcdir pkg-config --cflags --libs gexo)
libdir=$(PKG_CONFIG_PATH=$pcdir pkg-config --variable=libdir gexo)
c_out=$(LD_LIBRARY_PATH=$libdir "$work/c")
[ "$c_out" = "-110806.21457970515" ] || { echo "pkg-config program printed $c_out" >&2; exit 1; }
PKG_CONFIG_PATH=$pcdir pkg-config --libs gexocpp | grep -q -- -lgexocpp

# The installed command finds its library by itself.
cmd_out=$("$prefix/bin/gexo" forward -z 9 36.103774791666666 140.08785504166664)
[ "$cmd_out" = "11543.6883 22916.2436" ] || { echo "gexo printed $cmd_out" >&2; exit 1; }
echo "installed package: ok"
