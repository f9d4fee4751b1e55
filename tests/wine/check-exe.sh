#!/usr/bin/env bash
# Checks a built noruteka.exe without running it: the PE kind, a GUI program, imports from system
# DLLs only (everything else is linked in), and the icon, version information and manifest.
# Usage: check-exe.sh <noruteka.exe> i686|x86_64
set -euo pipefail
exe=$1
arch=$2
here=$(cd "$(dirname "$0")" && pwd)
resources=$here/../../resources
failures=0
fail() { echo "check-exe: $exe: $*" >&2; failures=$((failures + 1)); }

headers=$("$arch-w64-mingw32-objdump" -p "$exe")
if [ "$arch" = i686 ]; then
  grep -q 'file format pei-i386' <<<"$headers" || fail "not an i386 PE image"
  grep -Eq '^Magic[[:space:]]+010b[[:space:]]+\(PE32\)' <<<"$headers" || fail "not PE32"
  # The largest memo needs the 4 GiB a 32-bit process may have on 64-bit Windows.
  grep -q 'large address aware' <<<"$headers" || fail "not large-address-aware"
else
  grep -Eq '^Magic[[:space:]]+020b' <<<"$headers" || fail "not PE32+"
fi
grep -Eq '^Subsystem[[:space:]]+00000002' <<<"$headers" || fail "not a Windows GUI program"

# Only DLLs that every Windows system has; no compiler runtime beside the exe.
system_dlls=" kernel32.dll user32.dll gdi32.dll comctl32.dll msvcrt.dll advapi32.dll shell32.dll ole32.dll "
mapfile -t imports < <(sed -n 's/^[[:space:]]*DLL Name: //p' <<<"$headers" | tr '[:upper:]' '[:lower:]')
[ ${#imports[@]} -gt 0 ] || fail "no import table found"
for dll in "${imports[@]}"; do
  [[ $system_dlls == *" $dll "* ]] || fail "imports $dll, which is not a system DLL"
done

rc=$("$arch-w64-mingw32-windres" -i "$exe" -O rc 2>&1) || { fail "no resources could be read: $rc"; rc=""; }

# The main icon: one 64 x 64 image of 32 bits (with its alpha channel), the picture in resources/.
group=$(sed -n '/^"MAINICON" 14/,/^END/p' <<<"$rc")
grep -q 'Has 1 elements' <<<"$group" || fail "MAINICON is missing or holds more than one image"
grep -q '"\\100\\100\\000\\000", 1, 32,' <<<"$group" || fail "MAINICON is not 64 x 64 with 32 bits"
iconBytes=$(( $(stat -c %s "$resources/noruteka.ico") - 22 ))
grep -q "$(printf '0x%xL' "$iconBytes")" <<<"$group" || fail "MAINICON is not the image of resources/noruteka.ico"

# The version information, exactly, with the version the build was configured with (the project's,
# in the cache of the build folder the exe lies in).
project_version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$(dirname "$exe")/CMakeCache.txt")
[ -n "$project_version" ] || fail "no project version in $(dirname "$exe")/CMakeCache.txt"
expected_version=$(cat <<EOF
1 VERSIONINFO
 FILEVERSION ${project_version//./, }
 PRODUCTVERSION ${project_version//./, }
 FILEFLAGSMASK 0x3f
 FILEOS 0x4
 FILETYPE 0x1
BEGIN
  BLOCK "StringFileInfo"
  BEGIN
    BLOCK "040904E4"
    BEGIN
      VALUE "FileVersion", "$project_version"
      VALUE "ProductVersion", "$project_version"
    END
  END
  BLOCK "VarFileInfo"
  BEGIN
    VALUE "Translation", 0x409, 1252
  END
END
EOF
)
version=$(sed -n '/^1 VERSIONINFO/,/^END/p' <<<"$rc")
[ "$version" = "$expected_version" ] || fail "version information differs: $version"

# The manifest (RT_MANIFEST, id 1), byte for byte the one in resources/.
manifest=$(sed -n '/^1 24 \/\* RT_MANIFEST \*\//,/^END/p' <<<"$rc" | sed '1,2d;$d' |
           sed -e 's/^ *"//' -e 's/"$//' -e 's/""/"/g' | tr -d '\n' | sed 's/\\n/\n/g')
[ "$manifest" = "$(cat "$resources/noruteka.manifest")" ] || fail "manifest differs from resources/noruteka.manifest"

if [ "$failures" -ne 0 ]; then
  exit 1
fi
echo "check-exe: $exe: $arch PE, GUI, system DLLs only (${imports[*]}), icon, version and manifest as built"
