#!/bin/sh
# Inside a pristine Debian 12 root, as root: the source archive unpacked in
# a folder of its own and built and installed as the README's Quick start
# says (scripts/demo.sh installs the Debian packages it needs, builds, and
# installs into /usr/local), then the installed gexo checked as its users
# meet it (check_installed.sh).
#
#   source_test.sh VERSION ARCHIVE      (from the folder that holds ARCHIVE,
#                                        check_installed.sh and consumer/)
set -eu
version=$1
archive=$2
here=$(pwd)
fail() { echo "source_test: $*" >&2; exit 1; }

mkdir -p "$here/src"
tar -xzf "$archive" -C "$here/src"
cd "$here/src/gexo-$version"
[ ! -e .git ] || fail "the archive holds a .git"
echo "-- scripts/demo.sh"
scripts/demo.sh >"$here/demo.log" 2>&1 || { tail -n 40 "$here/demo.log"; fail "scripts/demo.sh failed"; }
grep -q '^11543.6883 22916.2436$' "$here/demo.log" || { cat "$here/demo.log"; fail "the demo converted nothing"; }
man -w gexo >/dev/null || fail "no man page after the Quick start"
sh "$here/check_installed.sh" "$version" "$here/consumer" "$here/work" /usr/local
