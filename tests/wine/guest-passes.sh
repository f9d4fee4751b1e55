# The job that scripts/test-windows.sh hands to the emulated guest (tests/wine/wine-vm.sh run):
# runs the driver's passes on the 32-bit program there, with the guest's ready prefixes. It comes
# into the guest's /share as job.sh, with wine-env.sh beside it, the programs in bin/, and the
# passes to run in the file passes, one a line:
#
#   <label> <code page> <dpi> <picture> [<group>...]
#
# <picture> is "picture" for the pass that takes the window's picture (out/noruteka-wine.png) and
# "-" for the others; the named groups run each alone, and without any the driver runs its whole
# suite at once. A pass's output goes to /share/out/<label>.log, and its exit status and seconds to
# /share/out/<label>.result.
#
# The prefixes /root/prefix-1252 and /root/prefix-932 were made when the guest was; the guest
# boots its image with a throwaway overlay, so what a pass changes there ends with the run.
# shellcheck shell=bash
set -uo pipefail
# The emulated CPU is some ten times slower than this one, the program and Wine alike: the
# driver's waits are stretched as much.
export NORUTEKA_WINE_TIME_SCALE=10

# The Wine programs, the settings, Xvfb, the dpi and the code pages' locales, as the sessions
# outside the guest have them: wine-env.sh comes into the share beside this file.
# shellcheck source=tests/wine/wine-env.sh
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

guest_pass_start || exit 1
# Read whole before the first pass, so that no program of a pass holds the file or reads from it.
mapfile -t passes </share/passes
for pass in "${passes[@]}"; do
  read -r label codepage dpi picture groups <<<"$pass"
  args=()
  if [ -n "$groups" ]; then args+=(--groups "$groups"); fi
  if [ "$picture" = picture ]; then args+=(--screenshot 'Z:\share\out\noruteka-wine.png'); fi
  guest_pass "$label" "$codepage" "$dpi" "${args[@]}"
done
