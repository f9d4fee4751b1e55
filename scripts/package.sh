#!/usr/bin/env bash
# Makes the two packages, checks them, and proves that they are reproducible. The .deb comes from a
# Release tree (build-release/): its files are listed, lintian passes it, its AppStream metadata
# validates, and the program unpacked from it keeps a note across a close and a restart when run as
# "nobody" under Xvfb. The zip comes from the 32-bit Windows tree (build-win32/): its files are
# listed and its text files have CR LF line breaks.
#
# Reproducible: each package (and the exe) is built a second time, in a fresh folder of another
# name, under another umask and minutes later, and must have the same bytes as the first. On a difference
# the script shows which member differs (with diffoscope where it is installed).
#
# Usage: scripts/package.sh [deb|zip]    (both when no argument; run as root, as the tests are)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
jobs=$(nproc)
version=$(sed -n 's/^project(noruteka VERSION \([0-9]*\.[0-9]*\.[0-9]*\).*/\1/p' CMakeLists.txt)
what=${1:-all}
bash scripts/install-deps.sh test

# Every time written into a package is this one: the last commit's, unless the caller chose one.
# The zip also stores local times, so the time zone is fixed too.
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  SOURCE_DATE_EPOCH=$(git log -1 --format=%ct) ||
    { echo "SOURCE_DATE_EPOCH is unset and $root is no git checkout to take it from" >&2; exit 1; }
fi
export SOURCE_DATE_EPOCH TZ=UTC

# The temporary folders, removed on every exit, a failed check's included.
temporary=()
remove_temporary() { [ ${#temporary[@]} -eq 0 ] || rm -rf -- "${temporary[@]}"; }
trap remove_temporary EXIT
trap 'exit 130' INT TERM
# make_temporary NAME [TEMPLATE]: a new empty folder, its path in the variable NAME.
make_temporary() {
  local dir
  dir=$(mktemp -d "${2:-${TMPDIR:-/tmp}/noruteka-package.XXXXXX}")
  temporary+=("$dir")
  printf -v "$1" %s "$dir"
}

# The second build's umask: another one than the caller's.
if [ "$(umask)" = 0077 ]; then other_umask=0022; else other_umask=0077; fi

# Fails with both lists shown when the package's files are not the expected ones.
same_files() {
  local label=$1 expected=$2 actual=$3
  if [ "$expected" != "$actual" ]; then
    echo "$label holds other files than expected:" >&2
    diff <(echo "$expected") <(echo "$actual") >&2 || true
    exit 1
  fi
}

# The members of a package with their modes, owners and times, one a line.
list_members() {
  case $1 in
    *.deb)
      ar tv "$1"
      dpkg-deb --ctrl-tarfile "$1" | tar tv --full-time --numeric-owner
      dpkg-deb --fsys-tarfile "$1" | tar tv --full-time --numeric-owner ;;
    *.zip) cmake -E tar tvf "$1" ;;
    *.exe) i686-w64-mingw32-objdump -fph "$1" ;;
  esac
}

# Unpacks a package into a folder (nothing to unpack for the exe).
unpack() {
  mkdir -p "$2"
  case $1 in
    *.deb) dpkg-deb -R "$1" "$2" ;;
    *.zip) (cd "$2" && cmake -E tar xf "$1") ;;
  esac
}

# Fails unless two builds of one package have the same bytes, and then says where they differ:
# diffoscope's report, or else the members whose name, mode, owner or time differ and those whose
# content differs.
same_bytes() {
  local first second
  first=$(realpath "$1")
  second=$(realpath "$2")
  if cmp -s "$first" "$second"; then
    echo "$1: the same bytes from both builds ($(sha256sum <"$first" | cut -d' ' -f1))"
    return
  fi
  echo "$first and $second differ: the package is not reproducible" >&2
  if command -v diffoscope >/dev/null; then
    diffoscope "$first" "$second" >&2 || true
  else
    local scratch
    make_temporary scratch
    echo "-- members whose name, mode, owner or time differ:" >&2
    diff <(list_members "$first") <(list_members "$second") >&2 || true
    unpack "$first" "$scratch/first"
    unpack "$second" "$scratch/second"
    echo "-- members whose content differs:" >&2
    diff -rq "$scratch/first" "$scratch/second" >&2 || true
  fi
  exit 1
}

# cpack runs under umask 0022, as dpkg-buildpackage runs its packaging: the folders it makes for the
# package's files, and the .deb's own members, take the modes the umask leaves (a mode given to
# mkdir is cut by the umask, so CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS cannot widen them).
# The build before it may run under any umask: every installed file's mode is the install rule's.

# The second build's folder lies beside the first, in this folder, as a Debian package's build
# folder does: moc's and rcc's output reach the sources by paths relative to the build folder, which
# the prefix maps cannot reach, so a build folder at another depth gives other debug information and
# with it another build id in the program.
again_template=$root/build-again.XXXXXX

# Builds the Release tree in the folder $1 and makes its .deb there. Debian's hardening flags
# (fortified functions, read-only relocations, bound at load), as a Debian-built package has them;
# their -ffile-prefix-map writes this folder as ".", and the added one writes the build folder,
# wherever it is, as "./build", so that no path of this machine reaches the binary.
build_deb() {
  local dir=$1
  # rcc writes SOURCE_DATE_EPOCH into the program's resources as their files' time, and make cannot
  # see that it changed since the tree's last build: rcc's outputs are made again whenever it did.
  if [ -d "$dir" ] && [ "$(cat "$dir/source-date-epoch" 2>/dev/null)" != "$SOURCE_DATE_EPOCH" ]; then
    find "$dir" -name 'qrc_*.cpp' -delete
  fi
  local buildflags=(env DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get)
  cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release -DNORUTEKA_TESTS=OFF -DNORUTEKA_BENCH=OFF \
        -DCMAKE_CXX_FLAGS="$("${buildflags[@]}" CPPFLAGS) $("${buildflags[@]}" CXXFLAGS) -ffile-prefix-map=$dir=./build" \
        -DCMAKE_EXE_LINKER_FLAGS="$("${buildflags[@]}" LDFLAGS)" >/dev/null
  cmake --build "$dir" -j"$jobs"
  echo "$SOURCE_DATE_EPOCH" >"$dir/source-date-epoch"
  rm -f "$dir"/noruteka_*.deb
  (cd "$dir" && umask 0022 && cpack -G DEB >/dev/null)
}

# Builds the 32-bit Windows tree in the folder $1 and makes its zip there. cpack builds only what
# it installs (the exe), not the whole tree with the Wine tests, which scripts/test-windows.sh builds.
build_zip() {
  local dir=$1
  cmake -S . -B "$dir" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-mingw-i686.cmake" \
        -DCMAKE_BUILD_TYPE=Release -DNORUTEKA_TESTS=OFF -DNORUTEKA_BENCH=OFF \
        -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON >/dev/null
  cmake --build "$dir" -j"$jobs" --target noruteka
  rm -f "$dir"/noruteka-*.zip
  (cd "$dir" && umask 0022 && cpack -G ZIP >/dev/null)
}

make_deb() {
  echo "-- Release build and the .deb"
  build_deb "$root/build-release"
  local name
  name=noruteka_${version}_$(dpkg --print-architecture).deb
  local deb=build-release/$name
  [ -f "$deb" ] || { echo "cpack made no $deb" >&2; exit 1; }

  dpkg-deb --field "$deb"
  local files
  files=$(dpkg-deb --contents "$deb" | awk '$1 !~ /^d/ {print $NF}' | sort)
  echo "$files"
  local icons="" size
  for size in 128 16 256 32 48 64; do
    icons+="./usr/share/icons/hicolor/${size}x${size}/apps/noruteka.png"$'\n'
  done
  same_files "$deb" "$(printf '%s\n' ./usr/bin/noruteka \
      ./usr/share/applications/org.example.noruteka.desktop \
      ./usr/share/doc/noruteka/changelog.gz ./usr/share/doc/noruteka/copyright)
${icons}./usr/share/man/man1/noruteka.1.gz
./usr/share/metainfo/org.example.noruteka.metainfo.xml" "$files"

  echo "-- lintian"
  lintian --fail-on error --display-info "$deb"

  local scratch
  make_temporary scratch
  chmod 755 "$scratch"
  dpkg -x "$deb" "$scratch"
  # Software centres list the program from this file: any error or warning fails.
  echo "-- AppStream metadata"
  appstreamcli validate --no-net "$scratch/usr/share/metainfo/org.example.noruteka.metainfo.xml"

  echo "-- the unpacked program, run as nobody from a folder only root may write"
  [ -f build/CMakeCache.txt ] ||
    cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DNORUTEKA_TESTS=ON -DNORUTEKA_BENCH=OFF >/dev/null
  cmake --build build -j"$jobs" --target e2e_memo_place_test
  NORUTEKA_INSTALLED_PROGRAM=$scratch/usr/bin/noruteka build/e2e_memo_place_test

  local again
  make_temporary again "$again_template"
  echo "-- the .deb once more, in $again, umask $other_umask, at $(date +%T)"
  (umask "$other_umask"; build_deb "$again")
  same_bytes "$deb" "$again/$name"
  echo "$deb: passed"
}

make_zip() {
  echo "-- 32-bit Windows build and the zip"
  build_zip "$root/build-win32"
  local zip=build-win32/noruteka-${version}-win32.zip
  [ -f "$zip" ] || { echo "cpack made no $zip" >&2; exit 1; }

  cmake -E tar tvf "$zip"
  same_files "$zip" "$(printf '%s\n' LICENSE.txt README.txt noruteka.exe)" \
      "$(cmake -E tar tf "$zip" | sort)"
  local scratch
  make_temporary scratch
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

  local again
  make_temporary again "$again_template"
  echo "-- the zip once more, in $again, umask $other_umask, at $(date +%T)"
  (umask "$other_umask"; build_zip "$again")
  same_bytes build-win32/noruteka.exe "$again/noruteka.exe"
  same_bytes "$zip" "$again/${zip#build-win32/}"
  echo "$zip: passed"
}

case "$what" in
  deb) make_deb ;;
  zip) make_zip ;;
  all) make_deb; make_zip ;;
  *) echo "usage: $0 [deb|zip]" >&2; exit 2 ;;
esac
