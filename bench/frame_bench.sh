#!/usr/bin/env bash
# frame_bench.sh [BUILD_DIR]: the running machine's three figures, measured by hand:
#   1. passes per second of the full loop against bare cpu_step() (frame_loop_bench);
#   2. CPU time of the window while it waits for a key, over 5 s, under Xvfb;
#   3. wall time from the start of a headless run to the end of its first pass.
# BUILD_DIR defaults to build/; korvalt and frame_loop_bench are built there if needed.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build}
cmake --build "$build" --target korvalt frame_loop_bench >/dev/null
korvalt="$build/korvalt"
work=$(mktemp -d)
xvfb_pid=
window_pid=
cleanup() {
  [ -n "$window_pid" ] && kill -KILL "$window_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill -TERM "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# A ROM that only waits for keys: call 0c4d2h; jr back to the call.
printf '\xcd\xd2\xc4\x18\xfb' > "$work/wait.rom"
: > "$work/empty.img"

echo "== 1. full loop against bare cpu_step"
"$build/bench/frame_loop_bench"

echo
echo "== 2. CPU while the window waits for a key (5 s)"
if ! command -v Xvfb >/dev/null; then
  echo "skipped: no Xvfb"
else
  # Xvfb picks a free display and writes its number to this descriptor once it is ready.
  mkfifo "$work/displayfd"
  exec {fd}<>"$work/displayfd"
  Xvfb -displayfd "$fd" -screen 0 640x480x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
  xvfb_pid=$!
  read -r -t 20 -u "$fd" display || { echo "Xvfb did not start"; exit 1; }
  DISPLAY=":$display" SDL_AUDIODRIVER=dummy "$korvalt" --scale 1 --rom "$work/wait.rom" \
    --bank2 "$work/empty.img" --log "$work/wait.log" 2>"$work/window.err" &
  window_pid=$!
  sleep 2  # the window is open and waiting
  ticks() { awk '{print $14 + $15}' "/proc/$window_pid/stat"; }
  hz=$(getconf CLK_TCK)
  before=$(ticks)
  start_ns=$(date +%s%N)
  sleep 5
  after=$(ticks)
  end_ns=$(date +%s%N)
  kill -0 "$window_pid" 2>/dev/null || { echo "the window run ended early:"; cat "$work/window.err"; exit 1; }
  awk -v t=$((after - before)) -v hz="$hz" -v ns=$((end_ns - start_ns)) 'BEGIN {
    cpu = t / hz; wall = ns / 1e9;
    printf "  %.2f s of CPU in %.2f s: %.2f %% of one core (goal: under 1 %%)\n", cpu, wall, 100 * cpu / wall }'
  kill -TERM "$window_pid"
  wait "$window_pid" 2>/dev/null || true
  window_pid=
fi

echo
echo "== 3. headless start to the end of the first pass (20 runs)"
times=()
for _ in $(seq 20); do
  t0=$(date +%s%N)
  "$korvalt" --headless --rom "$work/empty.img" --bank2 "$work/empty.img" --log "$work/start.log" \
    --max-passes 1
  t1=$(date +%s%N)
  times+=($(( (t1 - t0) / 1000 )))
done
printf '%s\n' "${times[@]}" | sort -n | awk '{ v[NR] = $1 } END {
  printf "  fastest %.2f ms, median %.2f ms, slowest %.2f ms (the whole process: start-up, one pass, end)\n",
         v[1] / 1000, v[int((NR + 1) / 2)] / 1000, v[NR] / 1000 }'
