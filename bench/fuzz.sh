#!/usr/bin/env bash
# bench/fuzz.sh: fuzz the emulator with libFuzzer under AddressSanitizer and
# UndefinedBehaviorSanitizer, and say how much it ran and what it found.
#
#   bench/fuzz.sh [SECONDS]      fuzz each target for SECONDS (default 600); ./test uses 30
#
# Builds the fuzz targets of tests/fuzz with clang in build-fuzz/ (clang and libFuzzer come from
# Debian: clang, libclang-rt-dev), then runs fuzz_images, fuzz_command_line, fuzz_snapshot and
# fuzz_wire side by side, one core each. What they learn is kept in build-fuzz/corpus/<target>/ and grows
# from run to run; an input that found a fault is left in build-fuzz/findings/<target>/ with the
# report (log.txt), and the script fails. Copy such an input into tests/fuzz/regressions/<target>/ once
# the fault is fixed, so the replay tests keep it.
#
# Prints per target: inputs run, Z80 instructions executed, coverage, corpus size and findings.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-600}
case "$seconds" in '' | *[!0-9]*) echo "usage: bench/fuzz.sh [SECONDS]" >&2; exit 2 ;; esac
build=${KORVALT_FUZZ_BUILD:-build-fuzz}
jobs=$(nproc 2>/dev/null || echo 2)

if ! command -v clang++ >/dev/null; then
  echo "bench/fuzz.sh: clang++ not found (Debian packages clang, libclang-rt-dev)" >&2
  exit 1
fi

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_C_FLAGS=-fsanitize=fuzzer-no-link -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link \
  -DKORVALT_SANITIZE=ON -DKORVALT_FUZZ=ON >/dev/null
cmake --build "$build" --target fuzz_images fuzz_command_line fuzz_snapshot fuzz_wire fuzz_seeds -j"$jobs" >/dev/null

export ASAN_OPTIONS=abort_on_error=1:detect_leaks=1:quarantine_size_mb=64
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

# fuzz TARGET DICTIONARY FD_MASK SEED_DIR...
fuzz() {
  local target=$1 dict=$2 mask=$3
  shift 3
  local corpus="$build/corpus/$target" findings="$build/findings/$target"
  mkdir -p "$corpus" "$findings"
  rm -f "$findings/totals.txt" "$findings/log.txt"
  local seeds=()
  for dir in "$@"; do [ -d "$dir" ] && seeds+=("$dir"); done
  KORVALT_FUZZ_TOTALS="$findings/totals.txt" "$build/fuzz/$target" \
    -max_total_time="$seconds" -timeout=60 -rss_limit_mb=2560 -print_final_stats=1 \
    -close_fd_mask="$mask" -dict="tests/fuzz/$dict" -artifact_prefix="$findings/" \
    "$corpus" "${seeds[@]}" >"$findings/log.txt" 2>&1
}

fuzz fuzz_images images.dict 1 "$build/fuzz/seeds/images" tests/fuzz/regressions/images &
images_pid=$!
fuzz fuzz_command_line command_line.dict 3 tests/fuzz/seeds/command_line \
  tests/fuzz/regressions/command_line &
command_line_pid=$!
fuzz fuzz_snapshot snapshot.dict 3 "$build/fuzz/seeds/snapshot" tests/fuzz/regressions/snapshot &
snapshot_pid=$!
fuzz fuzz_wire wire.dict 1 tests/fuzz/seeds/wire tests/fuzz/regressions/wire &
wire_pid=$!

failed=0
for target in fuzz_images fuzz_command_line fuzz_snapshot fuzz_wire; do
  case "$target" in
    fuzz_images) pid=$images_pid ;;
    fuzz_command_line) pid=$command_line_pid ;;
    fuzz_snapshot) pid=$snapshot_pid ;;
    *) pid=$wire_pid ;;
  esac
  status=0
  wait "$pid" || status=$?
  findings="$build/findings/$target"
  log="$findings/log.txt"
  echo "== $target: ${seconds} s"
  grep -h "instructions executed" "$findings/totals.txt" 2>/dev/null | sed 's/^/   /' || true
  grep -E "^stat::(number_of_executed_units|average_exec_per_sec|new_units_added)" "$log" |
    sed 's/^stat::/   /' || true
  grep -E "^#[0-9]+[[:space:]]+DONE" "$log" | sed "s/^/   /" || true
  artifacts=$(find "$findings" -maxdepth 1 -type f \
    \( -name 'crash-*' -o -name 'leak-*' -o -name 'timeout-*' -o -name 'oom-*' \) | sort)
  if [ "$status" -ne 0 ] || [ -n "$artifacts" ]; then
    failed=1
    echo "   FOUND A FAULT (exit status $status); report in $log"
    grep -E "ERROR|runtime error|SUMMARY|fuzz_[a-z_]+:|==[0-9]+==" "$log" |
      grep -v "instructions executed" | head -20 | sed 's/^/   /'
    for a in $artifacts; do echo "   input: $a"; done
  else
    echo "   nothing found"
  fi
done
exit $failed
