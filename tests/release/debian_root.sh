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
# named after a hash of this script and tests/support/debian_tree.sh (the
# steps shared with the Windows VM), so changing either makes a new root; roots
# of other versions unused for a week are removed, and at most two are kept.
# Takes about 2 minutes and 150 MB of disk (the tarball); needs root.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../../scripts/lib.sh"
. "$here/../support/debian_tree.sh"
cache=${1:-${GEXO_ROOT_CACHE:-/var/cache/gexo/debian12-root}}
key=$(cat "$here/debian_root.sh" "$here/../support/debian_tree.sh" | sha256sum | cut -c1-16)
made=$cache/$key

found() {
    touch "$made/last-used"
    echo "$made/root.tar.gz"
    exit 0
}
[ -f "$made/complete" ] && found
debian_tree_lock "$cache" 1200
[ -f "$made/complete" ] && found

debian_tree_begin "$cache" GEXO_ROOT_MIRROR
debian_tree_bootstrap --arch="$(dpkg --print-architecture)"
log "the user's tools: compilers, CMake, pkg-config, man-db"
debian_tree_install g++ make cmake pkg-config man-db
debian_tree_clean

log "tarball"
tar --numeric-owner -czf "$work/root.tar.gz" -C "$root" .
rm -rf "$root"
debian_tree_store "$made" "$key"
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
