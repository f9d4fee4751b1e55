#!/usr/bin/env bash
# Makes the two packages and checks them. The .deb comes from a Release tree (build-release/): its
# files are listed, lintian passes it, and the program unpacked from it keeps a note across a close
# and a restart when run as "nobody" under Xvfb. The zip comes from the 32-bit Windows tree
# (build-win32/): its files are listed and its text files have CR LF line breaks.
#
# Usage: scripts/package.sh [deb|zip]    (both when no argument; run as root, as the tests are)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
jobs=$(nproc)
version=$(sed -n 's/^project(noruteka VERSION \([0-9]*\.[0-9]*\.[0-9]*\).*/\1/p' CMakeLists.txt)
what=${1:-all}
bash scripts/install-deps.sh test

# Fails with both lists shown when the package's files are not the expected ones.
same_files() {
  local label=$1 expected=$2 actual=$3
  if [ "$expected" != "$actual" ]; then
    echo "$label holds other files than expected:" >&2
    diff <(echo "$expected") <(echo "$actual") >&2 || true
    exit 1
  fi
}

make_deb() {
  echo "-- Release build and the .deb"
  # Debian's hardening flags (fortified functions, read-only relocations, bound at load), as a
  # Debian-built package has them.
  local buildflags=(env DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get)
  cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release -DNORUTEKA_TESTS=OFF -DNORUTEKA_BENCH=OFF \
        -DCMAKE_CXX_FLAGS="$("${buildflags[@]}" CPPFLAGS) $("${buildflags[@]}" CXXFLAGS)" \
        -DCMAKE_EXE_LINKER_FLAGS="$("${buildflags[@]}" LDFLAGS)" >/dev/null
  cmake --build build-release -j"$jobs"
  rm -f build-release/noruteka_*.deb
  (cd build-release && cpack -G DEB >/dev/null)
  local deb
  deb=build-release/noruteka_${version}_$(dpkg --print-architecture).deb
  [ -f "$deb" ] || { echo "cpack made no $deb" >&2; exit 1; }

  dpkg-deb --field "$deb"
  local files
  files=$(dpkg-deb --contents "$deb" | awk '$1 !~ /^d/ {print $NF}' | sort)
  echo "$files"
  local icons="" size
  for size in 128 16 256 32 48 64; do
    icons+="./usr/share/icons/hicolor/${size}x${size}/apps/noruteka.png"$'\n'
  done
  same_files "$deb" "$(printf '%s\n' ./usr/bin/noruteka ./usr/share/applications/noruteka.desktop \
      ./usr/share/doc/noruteka/changelog.gz ./usr/share/doc/noruteka/copyright)
${icons}./usr/share/man/man1/noruteka.1.gz" "$files"

  echo "-- lintian"
  lintian --fail-on error --display-info "$deb"

  echo "-- the unpacked program, run as nobody from a folder only root may write"
  [ -f build/CMakeCache.txt ] ||
    cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DNORUTEKA_TESTS=ON -DNORUTEKA_BENCH=OFF >/dev/null
  cmake --build build -j"$jobs" --target e2e_memo_place_test
  local scratch
  scratch=$(mktemp -d)
  trap 'rm -rf "$scratch"' RETURN
  chmod 755 "$scratch"
  dpkg -x "$deb" "$scratch"
  NORUTEKA_INSTALLED_PROGRAM=$scratch/usr/bin/noruteka build/e2e_memo_place_test
  echo "$deb: passed"
}

make_zip() {
  echo "-- 32-bit Windows build and the zip"
  cmake -S . -B build-win32 -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-mingw-i686.cmake" \
        -DCMAKE_BUILD_TYPE=Release -DNORUTEKA_TESTS=OFF -DNORUTEKA_BENCH=OFF >/dev/null
  cmake --build build-win32 -j"$jobs" --target noruteka
  local zip=build-win32/noruteka-${version}-win32.zip
  rm -f "$zip"
  (cd build-win32 && cpack -G ZIP >/dev/null)
  [ -f "$zip" ] || { echo "cpack made no $zip" >&2; exit 1; }

  cmake -E tar tvf "$zip"
  same_files "$zip" "$(printf '%s\n' LICENSE.txt README.txt noruteka.exe)" \
      "$(cmake -E tar tf "$zip" | sort)"
  local scratch
  scratch=$(mktemp -d)
  trap 'rm -rf "$scratch"' RETURN
  (cd "$scratch" && cmake -E tar xf "$root/$zip")
  cmp "$scratch/noruteka.exe" build-win32/noruteka.exe
  local text
  for text in README.txt LICENSE.txt; do
    if grep -q $'[^\r]$\|^$' "$scratch/$text"; then
      echo "$text has a line break that is not CR LF" >&2
      exit 1
    fi
  done
  cmp <(tr -d '\r' <"$scratch/LICENSE.txt") LICENSE
  echo "$zip: passed"
}

case "$what" in
  deb) make_deb ;;
  zip) make_zip ;;
  all) make_deb; make_zip ;;
  *) echo "usage: $0 [deb|zip]" >&2; exit 2 ;;
esac
