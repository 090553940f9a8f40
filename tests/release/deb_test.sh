#!/bin/sh
# Inside a pristine Debian 12 root, as root: installs the release's Debian
# package as its users do (apt install ./FILE, which brings its dependencies
# from the mirror), checks the command, its man page and C and C++ programs
# built through pkg-config and CMake (check_installed.sh), then purges it and
# checks that it left no file behind.
#
#   deb_test.sh VERSION DEB      (from the folder that holds DEB,
#                                 check_installed.sh and consumer/)
set -eu
version=$1
deb=$2
here=$(pwd)
export DEBIAN_FRONTEND=noninteractive
fail() { echo "deb_test: $*" >&2; exit 1; }
# Every file and folder of the root, but the kernel's, the test's own, and
# apt's and dpkg's records and caches and man-db's index (which an install,
# and reading a man page, always change).
files() {
    find / -xdev \( -path /proc -o -path /sys -o -path /dev -o -path /tmp -o -path "$here" \
        -o -path /var/cache/apt -o -path /var/cache/debconf -o -path /var/cache/man -o -path /var/lib/apt \
        -o -path /var/lib/dpkg -o -path /var/log \) -prune -o -print | sort
}

apt-get update -qq >"$here/apt.log" 2>&1 || { cat "$here/apt.log"; fail "apt-get update failed"; }
dpkg-query -W libhwy1 >/dev/null 2>&1 && fail "the root is not pristine: libhwy1 is installed"
command -v gexo >/dev/null && fail "the root is not pristine: it has a gexo command"
files >"$here/before"
cache_before=$(md5sum </etc/ld.so.cache)

echo "-- apt install ./$deb"
apt-get install -y -qq "./$deb" >>"$here/apt.log" 2>&1 || { cat "$here/apt.log"; fail "apt install failed"; }
[ "$(dpkg-query -W -f='${Version}' gexo)" = "$version" ] || fail "the installed gexo is not $version"
dpkg-query -W -f='${Status}' libhwy1 | grep -q "install ok installed" ||
    fail "the package's dependency libhwy1 did not come with it"
echo "installed: $(dpkg -L gexo | wc -l) paths; libhwy1 came from the mirror as a dependency"

echo "-- man gexo"
[ "$(man -w gexo)" = /usr/share/man/man1/gexo.1.gz ] || fail "man -w gexo says $(man -w gexo)"
man gexo >"$here/man.txt" 2>"$here/man.err" || { cat "$here/man.err"; fail "man gexo failed"; }
[ ! -s "$here/man.err" ] || { cat "$here/man.err"; fail "man gexo complained"; }
grep -q '^NAME' "$here/man.txt" && grep -q "gexo $version" "$here/man.txt" ||
    { head -n 20 "$here/man.txt"; fail "man gexo does not show the page of gexo $version"; }
echo "man gexo: $(wc -l <"$here/man.txt") lines"
grep -q 'Expat' /usr/share/doc/gexo/copyright || fail "no license in /usr/share/doc/gexo/copyright"

echo "-- the command, pkg-config and CMake"
sh "$here/check_installed.sh" "$version" "$here/consumer" "$here/work" /usr

echo "-- apt purge --autoremove gexo"
apt-get purge -y -qq --autoremove gexo >>"$here/apt.log" 2>&1 || { cat "$here/apt.log"; fail "purge failed"; }
if dpkg-query -W -f='${Status}' libhwy1 2>/dev/null | grep -q "install ok installed"; then
    fail "libhwy1, installed for gexo alone, stayed"
fi
files >"$here/after"
if ! diff "$here/before" "$here/after" >"$here/left"; then
    cat "$here/left"
    fail "the root's files differ after the purge"
fi
[ "$(md5sum </etc/ld.so.cache)" = "$cache_before" ] || fail "the linker's cache differs after the purge"
echo "purged: the root holds the same files as before the install, and the same linker cache"
