# Sourced by the Windows test scripts: a private Xvfb display and a fresh Wine prefix under one
# directory, set up so that windows open and close without delay, and torn down again.
#
#   wine_session_start <dir>        starts Xvfb, creates <dir>/prefix, exports DISPLAY and WINE* vars
#   wine_run <locale> <args...>     runs wine64 <args...> with the session's settings in that locale
#   wine_path <path>                prints the Windows form of a path
#   wine_session_stop               stops this prefix's wineserver and this session's Xvfb
# and, from tests/wine/wine-env.sh, which the emulated guest's sessions share: wine_in_root (which
# runs a command in the Wine root: the wineserver, regedit, ...), wine_set_dpi,
# wine_server_restart, wine_locale_of, WINE64 and WINESERVER.
#
# Wine is the one in the Debian 13 root of tests/wine/wine-root.sh (its WoW64 runs the 32-bit
# program as well as the 64-bit one); the checkout is seen there at its own path, so that the
# session's directory and the programs under test keep their paths. Xvfb runs here, and the root
# reaches it through the X socket folder.
#
# Only the processes this session started are stopped: the wineserver through `wineserver -k` on
# our own prefix, Xvfb by the pid we recorded.
# shellcheck shell=bash

# The Wine programs' paths, the settings, Xvfb, wine_set_dpi: shared with the emulated guest.
# shellcheck source=tests/wine/wine-env.sh
source "$(dirname "${BASH_SOURCE[0]}")/wine-env.sh"
# Here Wine runs in the root, which sees this checkout; LC_ALL on a command alone picks its code
# page (wine_locale_of).
wine_root_checkout=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)

wine_session_start() {
  local dir=$1
  mkdir -p "$dir"
  rm -rf "$dir/prefix"
  export WINEPREFIX="$dir/prefix"
  wine_settings_export
  wine_xvfb_start "$dir" 10 || return 1

  wine_in_root "$WINE64" wineboot -i >"$dir/wineboot.log" 2>&1 || {
    echo "wineboot failed (see $dir/wineboot.log)" >&2
    return 1
  }
  # Two settings. Wine's default virtual desktop as the default: without it each window that
  # closes waits 2 s for a window manager that Xvfb lacks. And Japanese through Tahoma: the face
  # the program gives its controls (and Wine its title bars) has no Japanese, and Windows links it
  # to MS UI Gothic for the characters it lacks. Wine links it so too, and the prefix makes the
  # root's IPA Gothic (fonts-ipafont-gothic) stand in for MS UI Gothic, so that the title, the
  # buttons, the memo and the calendar draw glyphs where they would draw empty boxes. A
  # replacement rather than a link of our own: Wine writes the links anew whenever the code page
  # changes, and leaves its replacements alone. The file is tests/wine/prefix-settings.reg, which
  # tests/wine/wine-vm.sh imports into the emulated guest's prefixes as well.
  wine_in_root "$WINE64" regedit "$wine_root_checkout/tests/wine/prefix-settings.reg" >>"$dir/wineboot.log" 2>&1
  # The desktop setting takes effect when the prefix's processes start again.
  wine_server_restart
}

wine_run() {
  local locale=$1
  shift
  wine_in_root env LC_ALL="$locale" "$WINE64" "$@"
}

# The Windows form of a Unix path (Wine maps / to drive Z:).
wine_path() {
  local p
  p=$(realpath -m "$1")
  printf 'Z:%s' "${p//\//\\}"
}

wine_session_stop() {
  if [ -n "${WINEPREFIX:-}" ] && [ -d "$WINEPREFIX" ]; then
    wine_in_root "$WINESERVER" -k 2>/dev/null || true
  fi
  if [ -n "$wine_xvfb_pid" ]; then
    kill "$wine_xvfb_pid" 2>/dev/null || true
    wait "$wine_xvfb_pid" 2>/dev/null || true
    wine_xvfb_pid=""
  fi
}
