#!/usr/bin/env bash
# The program killed at random moments of its close, 200 rounds for a small memo and 200 for a 6 MB
# one, each followed by a plain start and close; prints how many rounds kept the typed key and how
# many left nothing but test.txt. Not part of the test command: a round takes a few seconds.
# Usage: bench/close-kills.sh [--rounds N] [--seed S]
# Builds what it needs in build/ (the tests' tree) and runs build/close_kill_rounds, which starts a
# private Xvfb. Needs the test dependencies (scripts/install-deps.sh test).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DNORUTEKA_TESTS=ON -DNORUTEKA_BENCH=ON >/dev/null
cmake --build "$root/build" -j2 --target close_kill_rounds noruteka >/dev/null
echo "$(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)"
exec "$root/build/close_kill_rounds" "$@"
