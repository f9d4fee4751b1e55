# Sourced by the job that scripts/test-windows.sh hands to the emulated guest (scripts/wine-vm.sh):
# runs the driver's passes on the 32-bit program there, with the guest's ready prefixes.
#
#   guest_pass_start                              starts Xvfb and copies the programs from /share/bin
#   guest_pass <label> <code page> <dpi> [--groups "<group>..."] [driver args...]
#                                                 runs the driver (its whole suite, or each named
#                                                 group alone), output in /share/out/<label>.log,
#                                                 its exit status and seconds in /share/out/<label>.result
#
# The prefixes /root/prefix-1252 and /root/prefix-932 were made when the guest was; the guest
# boots its image with a throwaway overlay, so what a pass changes there ends with the run.
# NORUTEKA_WINE_TIME_SCALE, set by the job, stretches the driver's waits to the emulated CPU.
# shellcheck shell=bash

export WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
guest_wine=/usr/lib/wine/wine64
guest_wineserver=/usr/lib/wine/wineserver

guest_pass_start() {
  Xvfb :5 -screen 0 1280x1024x24 -nolisten tcp >/tmp/xvfb.log 2>&1 &
  export DISPLAY=:5
  local _
  for _ in $(seq 300); do
    [ -e /tmp/.X11-unix/X5 ] && break
    sleep 0.1
  done
  [ -e /tmp/.X11-unix/X5 ] || {
    echo "guest: Xvfb did not start: $(cat /tmp/xvfb.log)"
    return 1
  }
  mkdir -p /share/out
  rm -rf /root/bin && cp -r /share/bin /root/bin
}

# The screen's logical resolution for the prefix's programs; Wine reads it when its server starts.
guest_set_dpi() {
  printf 'REGEDIT4\n\n[HKEY_CURRENT_USER\\Control Panel\\Desktop]\n"LogPixels"=dword:%08x\n' "$1" >/tmp/dpi.reg
  "$guest_wine" regedit /tmp/dpi.reg
  "$guest_wineserver" -k 2>/dev/null || true
  "$guest_wineserver" -w
}

guest_pass() {
  local label=$1 codepage=$2 dpi=$3
  shift 3
  local groups=""
  if [ "${1:-}" = "--groups" ]; then
    groups=$2
    shift 2
  fi
  local locale=en_US.UTF-8
  [ "$codepage" = 932 ] && locale=ja_JP.UTF-8
  export WINEPREFIX=/root/prefix-$codepage LC_ALL=$locale
  [ "$dpi" = 96 ] || guest_set_dpi "$dpi"
  local log=/share/out/$label.log work='Z:\root\work-'$label status=0 started=$SECONDS
  echo "-- guest: $label starts (code page $codepage, $dpi dpi)"
  : >"$log"
  if [ -z "$groups" ]; then
    "$guest_wine" 'Z:\root\bin\noruteka_wine_driver.exe' 'Z:\root\bin\noruteka.exe' "$work" "$@" 2>&1 |
      tee -a "$log" || status=1
  else
    local group
    for group in $groups; do
      "$guest_wine" 'Z:\root\bin\noruteka_wine_driver.exe' 'Z:\root\bin\noruteka.exe' "$work-$group" \
        --only "$group" "$@" 2>&1 | tee -a "$log" || status=1
    done
  fi
  [ "$dpi" = 96 ] || guest_set_dpi 96
  "$guest_wineserver" -k 2>/dev/null || true
  "$guest_wineserver" -w
  echo "$status $((SECONDS - started))" >"/share/out/$label.result"
  echo "-- guest: $label ended with $status after $((SECONDS - started)) s"
}
