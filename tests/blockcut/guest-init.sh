#!/bin/busybox sh
# shellcheck shell=dash
# The block-level power-cut guest's first process (scripts/block-power-cut.sh puts it in the
# initramfs as /init): loads the modules, mounts the host's root read-only and the share, runs the
# share's job.sh inside the host's root with the guest's own /dev, /proc, /sys and a fresh /tmp,
# writes the job's exit status beside it, and powers off.
/bin/busybox --install -s /bin
export PATH=/bin
mount -t proc proc /proc
mount -t sysfs sysfs /sys
mount -t devtmpfs dev /dev
while read -r m; do insmod "/modules/$m.ko" || echo "init: insmod $m failed"; done </modules/order
R=/host
mkdir -p $R
if ! mount -t 9p -o ro,trans=virtio,version=9p2000.L,msize=524288,cache=loose hostroot $R; then
  echo "init: no 9p share of the host's root"
  poweroff -f
fi
mount -t proc proc $R/proc
mount -t sysfs sysfs $R/sys
mount -t devtmpfs dev $R/dev
mount -t devpts devpts $R/dev/pts 2>/dev/null
mount -t tmpfs tmpfs $R/dev/shm 2>/dev/null
mount -t tmpfs -o size=75% tmpfs $R/tmp
mount -t tmpfs tmpfs $R/run
mkdir -p $R/tmp/share
if mount -t 9p -o trans=virtio,version=9p2000.L,msize=524288 share $R/tmp/share; then
  echo "init: job starts at uptime $(cut -d' ' -f1 /proc/uptime) s"
  chroot $R /usr/bin/env -i HOME=/tmp/home PATH=/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin TERM=dumb \
    /bin/bash /tmp/share/job.sh
  status=$?
  echo "init: job ended with $status at uptime $(cut -d' ' -f1 /proc/uptime) s"
  echo $status >$R/tmp/share/job-status
  sync
  umount $R/tmp/share
else
  echo "init: no 9p share for the job"
fi
poweroff -f
