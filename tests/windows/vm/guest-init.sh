#!/bin/sh
# The first and only process of the test VM (the kernel's init=). It mounts
# what a program needs, takes the share "gexo" from the host (9p), runs the
# share's job.sh with its output in the share's job.log, writes job.sh's exit
# status to job.status, and powers the machine off. Nothing of this stays
# running: when job.sh hangs, the host's timeout ends the machine.
PATH=/usr/sbin:/usr/bin:/sbin:/bin
export PATH

# The initial RAM disk has mounted some of these already.
mountpoint -q /proc || mount -t proc proc /proc
mountpoint -q /sys || mount -t sysfs sys /sys
mountpoint -q /dev || mount -t devtmpfs dev /dev
mkdir -p /dev/pts /dev/shm
mount -t devpts devpts /dev/pts
mount -t tmpfs tmpfs /dev/shm
mount -t tmpfs -o mode=1777 tmpfs /tmp
mount -t tmpfs tmpfs /run
hostname gexo-vm
ip link set lo up 2>/dev/null

modprobe 9pnet_virtio 2>/dev/null
modprobe 9p 2>/dev/null
mkdir -p /mnt/io
if mount -t 9p -o trans=virtio,version=9p2000.L,msize=262144 gexo /mnt/io; then
    if [ -f /mnt/io/job.sh ]; then
        echo "gexo-vm: running job.sh"
        # The root file system is writable only at build time; test runs
        # write to a throw-away overlay (QEMU's snapshot mode).
        (cd /mnt/io && sh ./job.sh) >/mnt/io/job.log 2>&1
        echo $? >/mnt/io/job.status
        echo "gexo-vm: job.sh exited with $(cat /mnt/io/job.status)"
    else
        echo "gexo-vm: no job.sh in the share"
    fi
    sync
    umount /mnt/io 2>/dev/null
else
    echo "gexo-vm: could not mount the share"
fi

sync
mount -o remount,ro / 2>/dev/null
# Power off: QEMU runs with -no-reboot, and the kernel with panic=1, so even
# a failed power-off ends the machine.
echo o >/proc/sysrq-trigger
sleep 10
