#!/bin/busybox sh
# shellcheck shell=dash
# The guest's first process: mounts the image and the share, runs the job in the image, powers off.
# tests/wine/wine-vm.sh puts it in the guest's initramfs as /init.
/bin/busybox --install -s /bin
export PATH=/bin
mount -t proc proc /proc
mount -t sysfs sysfs /sys
mount -t devtmpfs dev /dev
while read -r m; do insmod "/modules/$m.ko" || echo "init: insmod $m failed"; done </modules/order
i=0
while [ ! -b /dev/vda ] && [ $i -lt 300 ]; do sleep 0.1; i=$((i + 1)); done
R=/newroot
if mount -t ext4 -o rw,noatime /dev/vda $R; then
  mount -t proc proc $R/proc
  mount -t sysfs sysfs $R/sys
  mount -t devtmpfs dev $R/dev
  mkdir -p $R/dev/pts $R/dev/shm
  mount -t devpts devpts $R/dev/pts
  mount -t tmpfs tmpfs $R/dev/shm
  mount -t tmpfs tmpfs $R/tmp
  mount -t tmpfs tmpfs $R/run
  mkdir -p $R/share
  if mount -t 9p -o trans=virtio,version=9p2000.L,msize=262144 share $R/share; then
    job=$(sed -n 's/.*noruteka\.job=\([^ ]*\).*/\1/p' /proc/cmdline)
    echo "init: job $job starts at uptime $(cut -d' ' -f1 /proc/uptime) s"
    chroot $R /usr/bin/env -i HOME=/root PATH=/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin TERM=dumb \
      /bin/bash "/share/$job"
    status=$?
    echo "init: job ended with $status at uptime $(cut -d' ' -f1 /proc/uptime) s"
    echo $status >$R/share/job-status
    sync
    umount $R/share
  else
    echo "init: no 9p share"
  fi
  sync
  mount -o remount,ro $R
else
  echo "init: cannot mount the image"
fi
poweroff -f
