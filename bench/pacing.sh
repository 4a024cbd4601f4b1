#!/usr/bin/env bash
# pacing.sh [BUILD_DIR] [SECONDS]: how close --speed 1 keeps the machine to real time, and what
# it costs. The demo runs its timed sieve again and again, headless, for SECONDS emulated
# seconds (default 10: 3000000 passes) at speed 1; the figures are the wall time against the
# emulated time and the CPU time taken (goals: within 1 %, under 2 % of a core).
# BUILD_DIR defaults to build/; korvalt is built there if needed.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build}
seconds=${2:-10}
cmake --build "$build" --target korvalt >/dev/null
passes=$((seconds * 300000))
keys=$(printf '{F3}%.0s' $(seq 1 $((seconds * 2))))

TIMEFORMAT='%R %U %S'
times=$( { time "$build/korvalt" --demo --headless --speed 1 --keys "$keys" \
             --max-passes "$passes" --log /dev/null >/dev/null; } 2>&1 )
read -r wall user sys <<<"$times"
awk -v wall="$wall" -v user="$user" -v sys="$sys" -v want="$seconds" 'BEGIN {
  printf "pacing.sh: %d emulated seconds of the sieve at --speed 1\n", want
  printf "  wall time        %8.3f s   (%+.2f %% against real time; goal: within 1 %%)\n", wall, (wall - want) / want * 100
  printf "  CPU time         %8.3f s   user %.3f, system %.3f\n", user + sys, user, sys
  printf "  CPU of one core  %8.2f %%   (goal: under 2 %%)\n", (user + sys) / wall * 100
}'
