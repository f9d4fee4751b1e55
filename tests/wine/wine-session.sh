# Sourced by the Windows test scripts: a private Xvfb display and a fresh Wine prefix under one
# directory, set up so that windows open and close without delay, and torn down again.
#
#   wine_session_start <dir>        starts Xvfb, creates <dir>/prefix, exports DISPLAY and WINE* vars
#   wine_run <locale> <args...>     runs wine64 <args...> with the session's settings in that locale
#   wine_set_dpi <dpi>              sets the screen's logical resolution (96, 120, ...)
#   wine_session_stop               stops this prefix's wineserver and this session's Xvfb
#
# Wine is the one in the Debian 13 root of scripts/wine-root.sh (its WoW64 runs the 32-bit
# program as well as the 64-bit one); the checkout is seen there at its own path, so that the
# session's directory and the programs under test keep their paths. Xvfb runs here, and the root
# reaches it through the X socket folder.
#
# Only the processes this session started are stopped: the wineserver through `wineserver -k` on
# our own prefix, Xvfb by the pid we recorded.

# Paths inside the root.
WINE64=/usr/lib/wine/wine64
WINESERVER=/usr/lib/wine/wineserver
wine_session_checkout=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
wine_session_xvfb_pid=""

# A command in the Wine root; LC_ALL on it alone picks the code page (ja_JP gives 932 although
# the root has no locales installed).
wine_in_root() {
  bash "$wine_session_checkout/scripts/wine-root.sh" run "$wine_session_checkout" -- "$@"
}

wine_session_start() {
  local dir=$1
  mkdir -p "$dir"
  rm -rf "$dir/prefix"
  export WINEPREFIX="$dir/prefix" WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  # Xvfb picks a free display number itself and writes it to the descriptor we hand it.
  local displayFile="$dir/display"
  rm -f "$displayFile"
  Xvfb -displayfd 9 -screen 0 1280x1024x24 -nolisten tcp 9>"$displayFile" >"$dir/xvfb.log" 2>&1 &
  wine_session_xvfb_pid=$!
  local i
  for i in $(seq 100); do
    [ -s "$displayFile" ] && break
    sleep 0.1
  done
  if [ ! -s "$displayFile" ]; then
    echo "Xvfb did not start (see $dir/xvfb.log)" >&2
    return 1
  fi
  export DISPLAY=":$(head -n1 "$displayFile")"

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
  # scripts/wine-vm.sh imports into the emulated guest's prefixes as well.
  wine_in_root "$WINE64" regedit "$wine_session_checkout/tests/wine/prefix-settings.reg" >>"$dir/wineboot.log" 2>&1
  # The desktop setting takes effect when the prefix's processes start again.
  wine_in_root "$WINESERVER" -k 2>/dev/null || true
  wine_in_root "$WINESERVER" -w 2>/dev/null || true
}

# The screen's logical resolution as programs see it (LOGPIXELSY); Wine reads it when its
# server starts, so the prefix's processes are stopped for it.
wine_set_dpi() {
  local dpi=$1
  printf 'REGEDIT4\n\n[HKEY_CURRENT_USER\\Control Panel\\Desktop]\n"LogPixels"=dword:%08x\n' "$dpi" \
    >"$(dirname "$WINEPREFIX")/dpi.reg"
  wine_in_root "$WINE64" regedit "$(dirname "$WINEPREFIX")/dpi.reg" >/dev/null 2>&1
  wine_in_root "$WINESERVER" -k 2>/dev/null || true
  wine_in_root "$WINESERVER" -w 2>/dev/null || true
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
  if [ -n "$wine_session_xvfb_pid" ]; then
    kill "$wine_session_xvfb_pid" 2>/dev/null || true
    wait "$wine_session_xvfb_pid" 2>/dev/null || true
    wine_session_xvfb_pid=""
  fi
}
