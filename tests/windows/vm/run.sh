#!/usr/bin/env bash
# Boots the test VM once: runs SHARE/job.sh inside it (see guest-init.sh) and
# powers it off.
#
#   tests/windows/vm/run.sh VMDIR SHARE SECONDS [--writable]
#
# VMDIR holds vmlinuz, initrd.img and rootfs.img (made by build.sh). The root
# file system is used in QEMU's snapshot mode, so a run changes nothing of it,
# unless --writable is given (build.sh makes the Wine prefix that way). SHARE
# is a host directory the guest sees as /mnt/io: job.sh in, job.log,
# job.status and whatever the job writes out; the serial console goes to
# SHARE/console.log. After SECONDS the machine is killed.
#
# Exit status: job.sh's, or 124 when the time ran out, or 125 when the
# machine ended without a status.
#
# The processor is QEMU's software emulation (TCG): the test machines have no
# usable hardware virtualisation (KVM, where /dev/kvm exists at all, fails on
# their virtual MSRs). SMAP is switched off: QEMU 7.2's TCG reads the user-mode iret frame of a
# 32-bit process as a supervisor access, and with SMAP every 32-bit Wine
# process dies at its start with a kernel page fault.
set -euo pipefail
[ $# -ge 3 ] || { echo "usage: $0 VMDIR SHARE SECONDS [--writable]" >&2; exit 2; }
vm=$1 share=$2 seconds=$3
snapshot=on
[ "${4:-}" = "--writable" ] && snapshot=off
for f in vmlinuz initrd.img rootfs.img; do
    [ -f "$vm/$f" ] || { echo "$0: $vm/$f missing" >&2; exit 2; }
done
[ -f "$share/job.sh" ] || { echo "$0: $share/job.sh missing" >&2; exit 2; }
rm -f "$share/job.status" "$share/job.log" "$share/console.log"

status=0
timeout --kill-after=10 "$seconds" qemu-system-x86_64 \
    -machine q35 -accel tcg,thread=multi -cpu max,-smap -smp "${GEXO_VM_CPUS:-2}" -m "${GEXO_VM_MEMORY:-2048}" \
    -nodefaults -no-user-config -display none -no-reboot \
    -serial "file:$share/console.log" \
    -kernel "$vm/vmlinuz" -initrd "$vm/initrd.img" \
    -append "root=/dev/vda rw rootfstype=ext4 console=ttyS0 init=/sbin/gexo-init panic=1 quiet loglevel=3" \
    -drive "file=$vm/rootfs.img,format=raw,if=virtio,cache=unsafe,snapshot=$snapshot" \
    -virtfs "local,path=$share,mount_tag=gexo,security_model=none,id=gexo" \
    </dev/null || status=$?
if [ "$status" -eq 124 ] || [ "$status" -eq 137 ]; then
    echo "$0: the VM did not finish within $seconds s" >&2
    exit 124
fi
if [ "$status" -ne 0 ]; then
    echo "$0: QEMU failed (exit $status)" >&2
    tail -n 20 "$share/console.log" >&2 2>/dev/null || true
    exit 125
fi
if [ ! -s "$share/job.status" ]; then
    echo "$0: the VM ended without a status; its console:" >&2
    tail -n 30 "$share/console.log" >&2 2>/dev/null || true
    exit 125
fi
exit "$(cat "$share/job.status")"
