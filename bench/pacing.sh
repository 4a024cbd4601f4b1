#!/usr/bin/env bash
# pacing.sh [--window] [BUILD_DIR] [SECONDS]: how close --speed 1 keeps the machine to real
# time, and what it costs. The demo runs its timed sieve again and again at speed 1.
#
# Headless (the default), for SECONDS emulated seconds (default 10: 3000000 passes); the
# figures are the wall time against the emulated time and the CPU time taken (goals: within
# 1 %, under 2 % of a core).
#
# --window: the same in the window, at --scale 2 and --scale 1, on an X server of its own
# (Xvfb, which draws in software: the figure is what the window costs a machine without a
# graphics driver), three runs of each. The CPU a run takes is read from /proc over SECONDS
# (default 20) of host time after 2 s of start-up, so the start-up is left out; the median of
# the three is the figure (goal: under 2 % of a core). Needs Xvfb.
#
# BUILD_DIR defaults to build/; korvalt is built there if needed.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
window=0
if [ "${1:-}" = --window ]; then
  window=1
  shift
fi
build=${1:-$here/../build}
seconds=${2:-$((window ? 20 : 10))}
cmake --build "$build" --target korvalt >/dev/null

if [ "$window" -eq 0 ]; then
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
  exit 0
fi

# An X server of the benchmark's own, on a display number it picks itself.
command -v Xvfb >/dev/null || { echo "pacing.sh: --window needs Xvfb" >&2; exit 1; }
work=$(mktemp -d)
xvfb=
cleanup() {
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null && wait "$xvfb" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
Xvfb -displayfd 3 -screen 0 1600x1200x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
xvfb=$!
for _ in $(seq 1 100); do
  grep -q . "$work/display" 2>/dev/null && break
  sleep 0.1
done
grep -q . "$work/display" || { echo "pacing.sh: Xvfb did not start" >&2; exit 1; }
display=:$(head -n 1 "$work/display")

ticks_per_second=$(getconf CLK_TCK)
start_seconds=2
# utime + stime of every thread of the process, in clock ticks.
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }

# One run at scale $1: the percentage of a core it took after its start-up.
window_run() {
  local run_seconds=$((start_seconds + seconds + 1))
  local keys
  keys=$(printf '{F3}%.0s' $(seq 1 $((run_seconds * 2))))
  DISPLAY=$display SDL_AUDIODRIVER=dummy "$build/korvalt" --demo --scale "$1" --keys "$keys" \
    --max-passes $((run_seconds * 300000)) --log /dev/null >/dev/null &
  local pid=$! before after t0 t1
  sleep "$start_seconds"
  before=$(cpu_ticks "$pid")
  t0=$(date +%s.%N)
  sleep "$seconds"
  after=$(cpu_ticks "$pid")
  t1=$(date +%s.%N)
  wait "$pid"
  awk -v a="$before" -v b="$after" -v t0="$t0" -v t1="$t1" -v hz="$ticks_per_second" \
    'BEGIN { printf "%.2f\n", (b - a) / hz / (t1 - t0) * 100 }'
}

printf 'pacing.sh: the sieve at --speed 1 in the window (Xvfb %s), CPU over %d s after start-up\n' \
  "$display" "$seconds"
for scale in 2 1; do
  runs=()
  for _ in 1 2 3; do runs+=("$(window_run "$scale")"); done
  median=$(printf '%s\n' "${runs[@]}" | sort -n | sed -n 2p)
  printf '  --scale %d        %8.2f %%   of one core, median of %s (goal: under 2 %%)\n' \
    "$scale" "$median" "${runs[*]}"
done
