#!/usr/bin/env bash
# The Quick start: installs the Debian packages the build needs, builds gexo
# in build/default, installs it into /usr/local (the command and its man page,
# the libraries, headers, CMake and pkg-config files), and converts sample
# points with the installed command. As root, or as a user who may sudo.
# build/default/install_manifest.txt lists what was installed.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/lib.sh
need_packages $BUILD_PACKAGES

echo "building gexo in build/default"
cmake --preset default >/dev/null
cmake --build --preset default --target gexo gexo_cpp gexo_cli gexo_example >/dev/null
echo "installing it into /usr/local"
$SUDO cmake --install build/default --prefix /usr/local >/dev/null
$SUDO ldconfig # the dynamic linker learns of the libraries in /usr/local/lib
hash -r
echo

echo "GRS80 (JGD2011), zone IX: a point in Tsukuba, then its sexagesimal form -> X (north) Y (east)"
gexo forward -z IX 36.103774791666666 140.08785504166664
gexo forward -z IX "36°06′13.58925″" "140°05′16.27815″"
echo "Bessel (Tokyo datum), zone XIII, with convergence and scale factor"
gexo forward -d tokyo -z 13 -c -k 43.0 145.0
echo "A CSV file with a header and a bad row (kept in place, reported, exit status 1)"
printf 'id,lat,lon\nA,36.1,140.1\nB,36.2x,140.2\nC,36.3,140.3\n' |
    gexo forward -z 9 --csv || echo "(exit status $?)"
echo "And back: X Y -> latitude longitude"
gexo inverse -z 9 11543.6883 22916.2436
echo
echo "gexo is installed in $(command -v gexo); 'man gexo' describes it, README.md shows more."
