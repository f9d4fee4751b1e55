#!/usr/bin/env bash
# Checks that every C and C++ source of ours is laid out as .clang-format says, so that a change's
# diff holds what it changes and nothing of its layout. With --fix it formats them in place instead.
# Usage: scripts/check-format.sh [--fix]
set -euo pipefail
cd "$(dirname "$0")/.."
command -v clang-format >/dev/null || { echo "check-format: clang-format is missing (scripts/install-deps.sh test installs it)" >&2; exit 1; }
# The sources the repository tracks: build trees and generated files are never checked.
mapfile -t sources < <(git ls-files -- '*.c' '*.cpp' '*.h')
[ ${#sources[@]} -gt 0 ] || { echo "check-format: no sources found (is this a git checkout?)" >&2; exit 1; }
if [ "${1:-}" = "--fix" ]; then
  clang-format -i -- "${sources[@]}"
  exit 0
fi
if ! clang-format --dry-run --Werror -- "${sources[@]}"; then
  echo "check-format: the files above are not formatted; run: bash scripts/check-format.sh --fix" >&2
  exit 1
fi
echo "check-format: ${#sources[@]} sources formatted as .clang-format says"
