# shellcheck shell=bash
# Making a Debian 12 (bookworm) tree with debootstrap in a cache outside the
# clone, as tests/release/debian_root.sh (the pristine root of the release
# test) and tests/windows/vm/build.sh (the 32-bit Wine VM) do. Sourced after
# scripts/lib.sh, as root; their cache keys hash this file too, so that
# changing it makes new trees. The steps, in order:
#
#   debian_tree_lock CACHE SECONDS     takes the cache's lock (one build at a time)
#   debian_tree_begin CACHE MIRROR_VARIABLE
#                                      sets mirror, exports http_proxy; makes work and root
#   debian_tree_bootstrap DEBOOTSTRAP_OPTION...
#   debian_tree_install PACKAGE...     (in_root runs a command inside)
#   debian_tree_clean                  apt's lists and the mounts gone
#   debian_tree_store DEST KEY         the finished work as DEST

log() { echo "[$(date +%T)] $*" >&2; }

debian_tree_lock() {
    [ "$(id -u)" -eq 0 ] || { echo "$0: making the tree needs root (debootstrap)" >&2; exit 1; }
    mkdir -p "$1"
    exec 9>"$1/.lock"
    flock -w "$2" 9 || { echo "$0: timed out waiting for another build" >&2; exit 1; }
}

# Unmounts what is mounted below the directory, innermost first. (Not a
# pipeline into a loop: with nothing mounted grep fails, and under set -e and
# pipefail that would end the script.)
unmount_below() {
    local m
    for m in $(findmnt -rn -o TARGET | grep "^$1/" | sort -r); do umount -l "$m"; done
}

# Removes what interrupted builds left in CACHE (the caller holds the lock);
# sets mirror (bookworm_mirror, scripts/lib.sh) and exports http_proxy for debootstrap
# and apt; makes work, a new directory in CACHE removed on exit unless
# something stays mounted below it, root ($work/root) and started (the time).
debian_tree_begin() {
    local cache=$1 stale
    for stale in "$cache"/build.*; do
        [ -d "$stale" ] || continue
        unmount_below "$stale"
        findmnt -rn -o TARGET | grep -q "^$stale/" || rm -rf "$stale"
    done
    mirror=$(bookworm_mirror "$2") || exit 1
    local proxy
    proxy=$(apt_proxy)
    [ -z "$proxy" ] || export http_proxy=$proxy
    work=$(mktemp -d "$cache/build.XXXXXX")
    root=$work/root
    trap debian_tree_cleanup EXIT
    started=$(date +%s)
}

debian_tree_cleanup() {
    if [ -d "$root" ]; then unmount_below "$root"; fi
    if findmnt -rn -o TARGET | grep -q "^$root/"; then
        echo "$0: $root still has mounts; left in place" >&2
    else
        rm -rf "$work"
    fi
}

in_root() {
    chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin \
        DEBIAN_FRONTEND=noninteractive LC_ALL=C "$@"
}

# Runs the command with its output in the log; on failure shows the log's
# end and exits.
logged() {
    local log_file=$1
    shift
    "$@" >>"$log_file" 2>&1 || { tail -n 30 "$log_file" >&2; exit 1; }
}

# debootstrap of bookworm's minbase (with the options given) into root; then
# proc and sys mounted, no service starting inside, and apt there installing
# no recommended packages and using the proxy.
debian_tree_bootstrap() {
    log "debootstrap bookworm from $mirror into $root"
    logged "$work/debootstrap.log" debootstrap --variant=minbase "$@" bookworm "$root" "$mirror"
    mount -t proc proc "$root/proc"
    mount -t sysfs sys "$root/sys"
    printf '#!/bin/sh\nexit 101\n' >"$root/usr/sbin/policy-rc.d"
    chmod +x "$root/usr/sbin/policy-rc.d"
    cp /etc/resolv.conf "$root/etc/resolv.conf" 2>/dev/null || true
    echo 'APT::Install-Recommends "false";' >"$root/etc/apt/apt.conf.d/90gexo"
    if [ -n "${http_proxy:-}" ]; then
        echo "Acquire::http::Proxy \"$http_proxy\";" >>"$root/etc/apt/apt.conf.d/90gexo"
    fi
}

# apt-get update and install of the packages, inside; the log is $work/apt.log.
debian_tree_install() {
    logged "$work/apt.log" in_root apt-get update -qq
    logged "$work/apt.log" in_root apt-get install -y -qq "$@"
}

debian_tree_clean() {
    in_root apt-get clean
    rm -rf "$root"/var/lib/apt/lists/* "$root/usr/sbin/policy-rc.d"
    unmount_below "$root"
}

# Writes the manifest (key, mirror, when and how long), marks the work
# complete and used, and puts it in DEST's place.
debian_tree_store() {
    cat >"$work/manifest" <<INFO
key $2
mirror $mirror
built $(date -u +%FT%TZ) in $(($(date +%s) - started)) s
INFO
    touch "$work/complete" "$work/last-used"
    rm -rf "$1"
    mv "$work" "$1"
    trap - EXIT
}
