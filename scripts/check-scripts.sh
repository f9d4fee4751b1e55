#!/usr/bin/env bash
# Checks every shell script of ours with shellcheck: each tracked file named *.sh or starting with a
# shell's #! line, the files other scripts source included (they say their shell in a directive).
# Sourced files are followed from the folder of the script that sources them.
# Usage: scripts/check-scripts.sh
set -euo pipefail
cd "$(dirname "$0")/.."
command -v shellcheck >/dev/null ||
  { echo "check-scripts: shellcheck is missing (scripts/install-deps.sh test installs it)" >&2; exit 1; }
scripts=()
while IFS= read -r -d '' file; do
  case "$file" in
    *.sh) scripts+=("$file") ;;
    *) head -n 1 -- "$file" | grep -q -E '^#!.*\b(ba|da|a)?sh\b' && scripts+=("$file") ;;
  esac
done < <(git ls-files -z)
[ ${#scripts[@]} -gt 0 ] || { echo "check-scripts: no scripts found (is this a git checkout?)" >&2; exit 1; }
if ! shellcheck --external-sources --source-path=SCRIPTDIR -- "${scripts[@]}"; then
  echo "check-scripts: shellcheck found the faults above" >&2
  exit 1
fi
echo "check-scripts: ${#scripts[@]} scripts pass shellcheck"
