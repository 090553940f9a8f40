#!/usr/bin/env bash
# Makes a pristine Debian 12 root file system, as a tarball, unless the cache
# already holds the one of this very script:
#
#   tests/release/debian_root.sh [CACHE]     prints the tarball's path
#
# The root is what a new machine has: Debian 12 (bookworm) minbase from the
# mirror of this machine's apt sources (GEXO_ROOT_MIRROR overrides it), plus
# the tools with which a user builds against an installed library and reads
# its manual: the compilers, CMake, pkg-config and man-db. Nothing of gexo's
# own dependencies (libhwy1, the -dev packages of its build) is in it: a
# package installed there must bring them itself.
#
# CACHE (default $GEXO_ROOT_CACHE, else /var/cache/gexo/debian12-root) lives
# outside the clone and is kept between runs. Each tarball is in a folder
# named after a hash of this script, so changing it makes a new root; roots
# of other versions unused for a week are removed, and at most two are kept.
# Takes about 2 minutes and 150 MB of disk (the tarball); needs root.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../../scripts/lib.sh"
cache=${1:-${GEXO_ROOT_CACHE:-/var/cache/gexo/debian12-root}}
key=$(sha256sum <"$here/debian_root.sh" | cut -c1-16)
made=$cache/$key

found() {
    touch "$made/last-used"
    echo "$made/root.tar.gz"
    exit 0
}
[ -f "$made/complete" ] && found
[ "$(id -u)" -eq 0 ] || { echo "$0: making the root needs root (debootstrap)" >&2; exit 1; }
mkdir -p "$cache"
# One build at a time per cache; a second caller waits and then finds it made.
exec 9>"$cache/.lock"
flock -w 1200 9 || { echo "$0: timed out waiting for another build" >&2; exit 1; }
[ -f "$made/complete" ] && found

mirror=${GEXO_ROOT_MIRROR:-$(debian_mirror bookworm)}
[ -n "$mirror" ] || { echo "$0: this machine's apt sources name no Debian mirror for bookworm;" \
    "give one in GEXO_ROOT_MIRROR" >&2; exit 1; }
# The HTTP proxy, when apt is told to use one, for debootstrap and for apt
# inside the root.
proxy=$(apt-config dump 2>/dev/null | sed -n 's/^Acquire::http::Proxy "\(.*\)";$/\1/p' | head -n1)
[ -n "$proxy" ] && export http_proxy=$proxy

# What an interrupted build left behind (this one holds the lock).
for stale in "$cache"/build.*; do
    [ -d "$stale" ] || continue
    findmnt -rn -o TARGET | grep -q "^$stale/" || rm -rf "$stale"
done
work=$(mktemp -d "$cache/build.XXXXXX")
root=$work/root
cleanup() {
    if [ -d "$root" ]; then
        findmnt -rn -o TARGET | grep "^$root" | sort -r | while read -r m; do umount -l "$m"; done
    fi
    findmnt -rn -o TARGET | grep -q "^$root" || rm -rf "$work"
}
trap cleanup EXIT
log() { echo "[$(date +%T)] $*" >&2; }
started=$(date +%s)

log "debootstrap bookworm from $mirror into $root"
debootstrap --variant=minbase --arch="$(dpkg --print-architecture)" bookworm "$root" "$mirror" \
    >"$work/debootstrap.log" 2>&1 || { tail -n 30 "$work/debootstrap.log" >&2; exit 1; }

in_root() { chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin \
    DEBIAN_FRONTEND=noninteractive LC_ALL=C "$@"; }
mount -t proc proc "$root/proc"
printf '#!/bin/sh\nexit 101\n' >"$root/usr/sbin/policy-rc.d"
chmod +x "$root/usr/sbin/policy-rc.d"
cp /etc/resolv.conf "$root/etc/resolv.conf" 2>/dev/null || true
echo 'APT::Install-Recommends "false";' >"$root/etc/apt/apt.conf.d/90gexo"
[ -n "${http_proxy:-}" ] && echo "Acquire::http::Proxy \"$http_proxy\";" >>"$root/etc/apt/apt.conf.d/90gexo"

log "the user's tools: compilers, CMake, pkg-config, man-db"
in_root apt-get update -qq >"$work/apt.log" 2>&1 || { tail -n 30 "$work/apt.log" >&2; exit 1; }
in_root apt-get install -y -qq g++ make cmake pkg-config man-db >>"$work/apt.log" 2>&1 ||
    { tail -n 30 "$work/apt.log" >&2; exit 1; }
in_root apt-get clean
rm -rf "$root"/var/lib/apt/lists/* "$root/usr/sbin/policy-rc.d"
umount "$root/proc"

log "tarball"
tar --numeric-owner -czf "$work/root.tar.gz" -C "$root" .
rm -rf "$root"
cat >"$work/manifest" <<INFO
key $key
mirror $mirror
built $(date -u +%FT%TZ) in $(($(date +%s) - started)) s
INFO
touch "$work/complete" "$work/last-used"
rm -rf "$made"
mv "$work" "$made"
trap - EXIT
log "root made in $(($(date +%s) - started)) s: $made/root.tar.gz ($(du -m "$made/root.tar.gz" | cut -f1) MB)"

# Roots of other versions of this script: of those used in the last week
# only the most recent one stays.
week_ago=$(($(date +%s) - 7 * 86400))
find "$cache" -mindepth 2 -maxdepth 2 -name last-used ! -path "$made/*" -printf '%T@ %h\n' |
    sort -rn | awk -v week_ago="$week_ago" 'NR > 1 || $1 < week_ago { print $2 }' |
    while read -r old; do
        log "removing $old"
        rm -rf "$old"
    done
echo "$made/root.tar.gz"
