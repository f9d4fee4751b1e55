# The job that makes the emulated guest's Wine prefixes, run once in the new guest (which writes to
# its image) by tests/wine/wine-vm.sh, with prefix-settings.reg and wine-env.sh beside it in /share.
#
# In the guest: a prefix for code page 1252 and one for 932, with the test settings; the 32-bit
# half of each (syswow64) must be there, since that is what the guest is for. The second is a
# copy of the first: Wine brings a prefix's code page and font links up to date at the first start
# in another locale (the regedit below), in seconds, where the first start of a new prefix takes
# minutes emulated.
# shellcheck shell=bash
set -euo pipefail
# shellcheck source=tests/wine/wine-env.sh
source "$(dirname "${BASH_SOURCE[0]}")/wine-env.sh"
wine_settings_export
# A job cut short leaves no Wine running: its files on /share would keep the guest's init from
# unmounting the share.
trap '"$WINESERVER" -k 2>/dev/null || true' EXIT
wine_xvfb_start /tmp 30 :5
started=$(cut -d' ' -f1 /proc/uptime)
for codepage in 1252 932; do
  LC_ALL=$(wine_locale_of "$codepage")
  export WINEPREFIX=/root/prefix-$codepage LC_ALL
  rm -rf "$WINEPREFIX"
  if [ -d /root/prefix-1252 ]; then
    cp -a /root/prefix-1252 "$WINEPREFIX"
  else
    # A new prefix is filled by the wineboot --init that Wine's first process in it starts: the
    # 64-bit DLLs and their registrations, then the 32-bit ones, some twelve minutes emulated. That
    # first process waits for it five minutes at most (a limit of Wine's own, "boot event wait
    # timed out" on its error channel) and then runs its own program while the filling goes on.
    # With wineboot -i as that program, a second start-up ran beside the first (a second service
    # manager among others) and ended, by the race, with 0 or with 53.
    # So the first program does nothing (its status tells nothing either: it is only logged), and
    # wineserver -w waits for the filling itself, however long it takes; the check below judges
    # what it left.
    first=0
    WINEDEBUG=err+all "$WINE64" cmd /c exit >"/share/wineboot-$codepage.log" 2>&1 || first=$?
    "$WINESERVER" -w
    echo "prefix-job: $WINEPREFIX filled at uptime $(cut -d' ' -f1 /proc/uptime) s (its first program ended with $first)"
  fi
  "$WINE64" regedit /share/settings.reg
  "$WINESERVER" -w
  if [ ! -f "$WINEPREFIX/drive_c/windows/syswow64/kernel32.dll" ]; then
    echo "prefix-job: $WINEPREFIX has no 32-bit DLLs (see wineboot-$codepage.log)"
    exit 1
  fi
  echo "prefix-job: $WINEPREFIX made, at uptime $(cut -d' ' -f1 /proc/uptime) s (from $started s)"
done
