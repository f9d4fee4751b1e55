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

# The Wine programs, the settings, Xvfb, the dpi and the code pages' locales, as the sessions
# outside the guest have them: wine-env.sh comes into the share beside this file.
source "$(dirname "${BASH_SOURCE[0]}")/wine-env.sh"
wine_settings_export

guest_pass_start() {
  wine_xvfb_start /tmp 30 :5 || {
    echo "guest: Xvfb did not start: $(cat /tmp/xvfb.log)"
    return 1
  }
  mkdir -p /share/out
  rm -rf /root/bin && cp -r /share/bin /root/bin
}

guest_pass() {
  local label=$1 codepage=$2 dpi=$3
  shift 3
  local groups=""
  if [ "${1:-}" = "--groups" ]; then
    groups=$2
    shift 2
  fi
  local locale
  locale=$(wine_locale_of "$codepage") || return 1
  export WINEPREFIX=/root/prefix-$codepage LC_ALL=$locale
  [ "$dpi" = 96 ] || wine_set_dpi "$dpi"
  local log=/share/out/$label.log work='Z:\root\work-'$label status=0 started=$SECONDS
  echo "-- guest: $label starts (code page $codepage, $dpi dpi)"
  : >"$log"
  if [ -z "$groups" ]; then
    "$WINE64" 'Z:\root\bin\noruteka_wine_driver.exe' 'Z:\root\bin\noruteka.exe' "$work" "$@" 2>&1 |
      tee -a "$log" || status=1
  else
    local group
    for group in $groups; do
      "$WINE64" 'Z:\root\bin\noruteka_wine_driver.exe' 'Z:\root\bin\noruteka.exe' "$work-$group" \
        --only "$group" "$@" 2>&1 | tee -a "$log" || status=1
    done
  fi
  [ "$dpi" = 96 ] || wine_set_dpi 96
  wine_server_restart
  echo "$status $((SECONDS - started))" >"/share/out/$label.result"
  echo "-- guest: $label ended with $status after $((SECONDS - started)) s"
}
