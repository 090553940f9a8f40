#!/usr/bin/env bash
# Runs the documentation's test as on a new machine where no mount namespace
# can be made: in a Debian 12 root made by debootstrap and entered with
# chroot, as root; then there again without the CAP_SYS_ADMIN capability (as
# in a container without extra privileges). Both must pass, and leave the
# root's /usr/local and linker cache as they were.
#
#   tests/docs/in_chroot.sh [ROOT]
#
# ROOT (default /var/tmp/gexo-chroot) is made once, from the Debian mirror of
# this machine's apt sources (GEXO_CHROOT_MIRROR overrides it), and kept for
# the next run; `rm -rf ROOT` removes it (about 1.5 GB). The repository is
# copied into ROOT/root/gexo afresh each time. As root; about 20 minutes.
set -euo pipefail
repo=$(cd "$(dirname "$0")/../.." && pwd)
cd "$repo"
. scripts/lib.sh
[ "$(id -u)" -eq 0 ] || { echo "$0: debootstrap and chroot need root" >&2; exit 1; }
need_packages debootstrap libcap2-bin
root=${1:-/var/tmp/gexo-chroot}
log() { echo "[$(date +%T)] $*"; }

if [ ! -f "$root/.gexo-made" ]; then
    mirror=$(bookworm_mirror GEXO_CHROOT_MIRROR)
    rm -rf "$root"
    log "debootstrap bookworm from $mirror into $root"
    debootstrap --variant=minbase bookworm "$root" "$mirror" >/dev/null
    touch "$root/.gexo-made"
fi

mounted=()
cleanup() {
    for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do umount -R "${mounted[i]}" 2>/dev/null || true; done
}
trap cleanup EXIT
for m in proc sys dev; do
    if ! findmnt -rn "$root/$m" >/dev/null; then
        case $m in
        proc) mount -t proc proc "$root/proc" ;;
        sys) mount -t sysfs sys "$root/sys" ;;
        dev) mount --rbind /dev "$root/dev" && mount --make-rslave "$root/dev" ;;
        esac
        mounted+=("$root/$m")
    fi
done
cp /etc/resolv.conf "$root/etc/resolv.conf"
proxy=$(apt_proxy)
[ -n "$proxy" ] && echo "Acquire::http::Proxy \"$proxy\";" >"$root/etc/apt/apt.conf.d/90gexo-proxy"

log "copying the repository into $root/root/gexo"
rm -rf "$root/root/gexo"
mkdir -p "$root/root/gexo"
git ls-files -z --cached --others --exclude-standard |
    while IFS= read -r -d '' f; do [ -e "$f" ] && printf '%s\0' "$f"; done |
    tar --null -T - -cf - | tar -xf - -C "$root/root/gexo"
git -C "$root/root/gexo" init -q 2>/dev/null || true

in_root() { # as root inside, with a new login's environment
    chroot "$root" /usr/bin/env -i PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
        HOME=/root LANG=C.UTF-8 TERM=dumb CMAKE_BUILD_PARALLEL_LEVEL=4 "$@"
}
log "Debian's packages for the build and the documentation's test, inside"
in_root bash -c 'cd /root/gexo && . scripts/lib.sh && need_packages $BUILD_PACKAGES \
    $PYTHON_PACKAGES $PYTHON_DASK_PACKAGES git'
in_root bash -c 'cd /root/gexo && git add -A && cmake --preset ci >/dev/null'
before=$(in_root bash -c 'find /usr/local | sort | md5sum; md5sum </etc/ld.so.cache')

status=0
log "the documentation's test, as root in the chroot"
in_root bash -c 'cd /root/gexo && ctest --preset ci -R docs_commands_work_as_typed --output-on-failure' ||
    status=1
log "the same without CAP_SYS_ADMIN"
capsh --drop=cap_sys_admin -- -c "$(declare -f in_root); root=$root; in_root bash -c \
    'cd /root/gexo && ctest --preset ci -R docs_commands_work_as_typed --output-on-failure'" ||
    status=1
after=$(in_root bash -c 'find /usr/local | sort | md5sum; md5sum </etc/ld.so.cache')
if [ "$before" != "$after" ]; then
    echo "$0: the chroot's /usr/local or linker cache changed" >&2
    status=1
fi
log "done: $([ $status -eq 0 ] && echo passed || echo FAILED)"
exit $status
