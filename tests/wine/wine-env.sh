# Sourced by every Wine session of the tests: the one here (tests/wine/wine-session.sh) and those in
# the emulated guest (tests/wine/guest-passes.sh, tests/wine/guest-prefixes.sh, which find this file
# beside them in the guest's /share); and by tests/wine/wine-root.sh, for the Wine's path. What they
# share:
#
#   WINE64, WINESERVER                  the Wine programs, at their paths in the Wine root (and in
#                                       the guest, whose root is a copy of it)
#   wine_in_root <command...>           runs <command> where that Wine is (below)
#   wine_settings_export                exports the settings every Wine of the tests runs with
#   wine_locale_of <code page>          prints the locale in which Wine gives programs that code page
#   wine_xvfb_start <dir> <seconds> [:<n>]
#                                       starts Xvfb (log: <dir>/xvfb.log) on display :<n>, or on a
#                                       free one it picks itself, waits for it at most <seconds>,
#                                       exports DISPLAY and sets wine_xvfb_pid
#   wine_server_restart                 stops the prefix's wineserver and waits until it is gone,
#                                       so that the next program starts it again with the settings
#   wine_set_dpi <dpi>                  sets the screen's logical resolution (96, 120, ...)
#
# Wine runs through wine_in_root: here it enters the Wine root, with the checkout that
# wine-session.sh names in wine_root_checkout seen at its own path there; in the guest, which boots
# that root, the command runs as it is.
# shellcheck shell=bash

WINE64=/usr/lib/wine/wine64
WINESERVER=/usr/lib/wine/wineserver
wine_xvfb_pid=""

wine_root_checkout=""

wine_in_root() {
  if [ -z "$wine_root_checkout" ]; then
    "$@"
  else
    bash "$wine_root_checkout/tests/wine/wine-root.sh" run "$wine_root_checkout" -- "$@"
  fi
}

# No debug channels, and no .NET or browser engine: a prefix without them starts in seconds.
wine_settings_export() {
  export WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
}

# LC_ALL on a Wine command picks its code page (ja_JP gives 932 although the root has no locales
# installed).
wine_locale_of() {
  case $1 in
    1252) echo en_US.UTF-8 ;;
    932) echo ja_JP.UTF-8 ;;
    *)
      echo "wine_locale_of: no locale known for code page $1" >&2
      return 1
      ;;
  esac
}

# wine_xvfb_pid is for the sessions that source this file.
# shellcheck disable=SC2034
wine_xvfb_start() {
  local dir=$1 seconds=$2 display=${3:-} ready is_ready
  local log=$dir/xvfb.log
  if [ -n "$display" ]; then
    # Ready when its socket is there.
    ready=/tmp/.X11-unix/X${display#:} is_ready=-e
    Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >"$log" 2>&1 &
  else
    # Xvfb picks a free display number itself and writes it to the descriptor we hand it.
    ready=$dir/display is_ready=-s
    rm -f "$ready"
    Xvfb -displayfd 9 -screen 0 1280x1024x24 -nolisten tcp 9>"$ready" >"$log" 2>&1 &
  fi
  wine_xvfb_pid=$!
  # One X resource, as a desktop's session holds: without any, libX11 looks for its resource files
  # again on every font lookup, and Wine's edit control takes some 1.4 times as long.
  printf 'noruteka.session: tests\n' >"$dir/x-resources"
  export XENVIRONMENT=$dir/x-resources
  local _
  for _ in $(seq $((seconds * 10))); do
    test "$is_ready" "$ready" && break
    sleep 0.1
  done
  if ! test "$is_ready" "$ready"; then
    echo "Xvfb did not start (see $log)" >&2
    return 1
  fi
  [ -n "$display" ] || display=":$(head -n1 "$ready")"
  export DISPLAY=$display
}

wine_server_restart() {
  wine_in_root "$WINESERVER" -k 2>/dev/null || true
  wine_in_root "$WINESERVER" -w 2>/dev/null || true
}

# The screen's logical resolution as programs see it (LogPixels); Wine reads it when its server
# starts, so the prefix's processes are stopped for it. The .reg file goes beside the prefix.
wine_set_dpi() {
  local dpi=$1 reg
  reg=$(dirname "$WINEPREFIX")/dpi.reg
  printf 'REGEDIT4\n\n[HKEY_CURRENT_USER\\Control Panel\\Desktop]\n"LogPixels"=dword:%08x\n' "$dpi" >"$reg"
  wine_in_root "$WINE64" regedit "$reg" >/dev/null 2>&1
  wine_server_restart
}
