#!/usr/bin/env bash
# Builds the VM in which the 32-bit DLLs run under 32-bit Wine, from Debian's
# packages, unless the cache already holds the build of this very script:
#
#   tests/windows/vm/build.sh [CACHE]     prints the VM's directory
#
# The machines that run the tests have a kernel that refuses 32-bit programs,
# so 32-bit Wine runs in a full-system x86-64 VM (QEMU): Debian 12 amd64 made
# by debootstrap, whose stock kernel runs 32-bit programs, with wine32:i386,
# Xvfb and the ja_JP.UTF-8 locale, and a 32-bit Wine prefix made once here.
#
# CACHE (default $GEXO_VM_CACHE, else /var/cache/gexo/wine32-vm) lives outside
# the clone and is kept between runs. Each build goes into a directory named
# after a hash of this script, guest-init.sh and tests/support/debian_tree.sh
# (the steps shared with the release test's Debian root), so changing any of
# them builds a new VM. The cache holds at most GEXO_VM_KEEP builds (default 2: this one
# and the one used last before it, e.g. of another branch); the others, and
# any unused for a week, are removed whenever the VM is asked for.
# `rm -rf /var/cache/gexo` removes them all. A build takes about 5 minutes and
# 2.4 GB of disk; it needs root and the Debian mirror of this machine's apt
# sources (or GEXO_VM_MIRROR).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../../../scripts/lib.sh"
. "$here/../../support/debian_tree.sh"
cache=${1:-${GEXO_VM_CACHE:-/var/cache/gexo/wine32-vm}}
key=$(cat "$here/build.sh" "$here/guest-init.sh" "$here/../../support/debian_tree.sh" | sha256sum |
    cut -c1-16)
vm=$cache/$key

# Keeps this build and the GEXO_VM_KEEP - 1 used last before it, and none that
# went unused for a week.
prune() {
    local keep=${GEXO_VM_KEEP:-2} n=1 d
    for d in $(ls -1dt "$cache"/????????????????/last-used 2>/dev/null); do
        d=${d%/last-used}
        [ "${d##*/}" = "$key" ] && continue
        n=$((n + 1))
        if [ "$n" -gt "$keep" ] || [ -z "$(find "$d/last-used" -mtime -7)" ]; then
            log "removing the VM build $d (the cache keeps $keep, none unused for a week)"
            rm -rf "$d"
        fi
    done
}

if [ -f "$vm/complete" ]; then
    touch "$vm/last-used"
    prune
    echo "$vm"
    exit 0
fi
debian_tree_lock "$cache" 1800
if [ -f "$vm/complete" ]; then
    touch "$vm/last-used"
    prune
    echo "$vm"
    exit 0
fi
debian_tree_begin "$cache" GEXO_VM_MIRROR
debian_tree_bootstrap --arch=amd64 --include=ca-certificates

# The kernel's initial RAM disk must be able to mount a virtio disk.
mkdir -p "$root/etc/initramfs-tools"
printf '%s\n' virtio_pci virtio_blk ext4 >>"$root/etc/initramfs-tools/modules"

log "packages: kernel, 32-bit Wine, Xvfb, locales"
in_root dpkg --add-architecture i386
debian_tree_install linux-image-amd64 kmod iproute2 wine wine32:i386 xvfb xauth locales
echo 'ja_JP.UTF-8 UTF-8' >>"$root/etc/locale.gen"
echo 'en_US.UTF-8 UTF-8' >>"$root/etc/locale.gen"
in_root locale-gen >>"$work/apt.log" 2>&1
debian_tree_clean

install -m 0755 "$here/guest-init.sh" "$root/sbin/gexo-init"
echo gexo-vm >"$root/etc/hostname"
cp "$root"/boot/vmlinuz-* "$work/vmlinuz"
cp "$root"/boot/initrd.img-* "$work/initrd.img"

# The root file system image: what the tree holds, plus room for the Wine
# prefix and for what a test run writes.
size_mb=$(($(du -sm "$root" | cut -f1) + 768))
log "root file system image, $size_mb MiB"
mkfs.ext4 -q -F -L gexo-root -d "$root" "$work/rootfs.img" "${size_mb}M" >&2
rm -rf "$root"

# The 32-bit Wine prefix, made once inside the VM (the host kernel cannot run
# 32-bit Wine): /var/lib/gexo/wine32, without a display; Wine then manages its
# own windows, so that a message box closes at once without a window manager.
mkdir -p "$work/share"
cat >"$work/share/job.sh" <<'JOB'
set -e
export WINEPREFIX=/var/lib/gexo/wine32 WINEARCH=win32 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
mkdir -p /var/lib/gexo
unset DISPLAY
t0=$(date +%s)
wine wineboot -i
wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f
wineserver -w
echo "prefix made in $(($(date +%s) - t0)) s"
test -f "$WINEPREFIX/drive_c/windows/system32/user32.dll"
file_arch=$(od -An -tx1 -j "$(($(od -An -tu4 -j60 -N4 "$WINEPREFIX/drive_c/windows/system32/kernel32.dll") + 4))" -N2 \
    "$WINEPREFIX/drive_c/windows/system32/kernel32.dll" | tr -d ' ')
echo "kernel32.dll machine $file_arch"
test "$file_arch" = 4c01
test ! -d "$WINEPREFIX/drive_c/windows/syswow64"
JOB
log "booting the VM once to make the 32-bit Wine prefix"
"$here/run.sh" "$work" "$work/share" 900 --writable ||
    { echo "$0: making the prefix failed:" >&2; cat "$work/share/job.log" >&2 || true; exit 1; }
cat "$work/share/job.log" >&2
rm -rf "$work/share"

debian_tree_store "$vm" "$key"
log "VM built in $(($(date +%s) - started)) s: $vm"

prune
echo "$vm"
