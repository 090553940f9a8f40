#!/bin/sh
# Installs the build tree into a fresh prefix and checks it as its users meet
# it (check_installed.sh: the command, pkg-config, find_package(gexo), the
# release number of VERSION everywhere).
set -eu
build=$1
source=$2
work=$3
rm -rf "$work"
mkdir -p "$work"
prefix=$work/prefix

cmake --install "$build" --prefix "$prefix" >"$work/install.log"
for f in include/gexo.h include/gexo.hpp include/gexo/zone.hpp include/gexo/datum.hpp \
    include/gexo/text.hpp bin/gexo share/man/man1/gexo.1; do
    [ -e "$prefix/$f" ] || { echo "missing $f" >&2; exit 1; }
done
sh "$source/tests/packaging/check_installed.sh" "$(cat "$source/VERSION")" \
    "$source/tests/packaging/consumer" "$work/check" "$prefix" private
