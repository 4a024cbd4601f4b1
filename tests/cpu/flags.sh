#!/usr/bin/env bash
# flags.sh: the optimisation-flags stage of ./test. Builds the processor's tools and tests at
# -O1 and at -Og (build-O1/, build-Og/: Debug builds with the flag added), where GCC makes the
# threaded chain's jumps plain calls, and runs what a long chain meets there:
#   - ZEXDOC's first 600 M instructions through cpm-run: every group it reaches says OK (the
#     first group ends after about 280 M);
#   - a loop of 10 M instructions (nop; jr back) through cpm-run;
#   - test_cpu (a 10 M-pass chain among them) and test_frame (10 M passes of the machine's loop
#     among them).
#   ZEXDOC=FILE  the exerciser (default: ../shared/peer-tests/zexdoc.com)
# Each program runs under a timeout; the status says whether all passed.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$root"
zexdoc=${ZEXDOC:-$root/../shared/peer-tests/zexdoc.com}
jobs=$(nproc 2>/dev/null || echo 2)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf '\x00\x18\xfd' >"$work/loop.com"  # nop; jr back to the nop

failed=()
fail() {
  echo "flags.sh: $1: FAILED: $2" >&2
  failed+=("$1")
}

# bounded_run NAME EXPECTED_STATUS OUT ERR COMMAND...: runs it, fails NAME on another status.
bounded_run() {
  local name=$1 expected=$2 out=$3 err=$4 status=0
  shift 4
  timeout 600 "$@" >"$out" 2>"$err" || status=$?
  if [ "$status" -ne "$expected" ]; then
    fail "$name" "exit status $status, not $expected ($(tail -c 300 "$err"))"
    return 1
  fi
}

for flag in -O1 -Og; do
  build=build-${flag#-}
  echo "flags.sh: $flag in $build/"
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS="$flag" >/dev/null
  if ! cmake --build "$build" --target cpm-run test_cpu test_frame -j"$jobs" >"$work/build.log" 2>&1; then
    cat "$work/build.log" >&2
    fail "$flag build" "see above"
    continue
  fi

  name="$flag ZEXDOC"
  if [ ! -f "$zexdoc" ]; then
    fail "$name" "$zexdoc not found"
  elif bounded_run "$name" 1 "$work/zex.out" "$work/zex.err" \
      "$build/cpm-run" --max-instructions 600000000 "$zexdoc"; then
    ok=$(grep -o '\.\.  OK' "$work/zex.out" | wc -l)
    if grep -q ERROR "$work/zex.out"; then
      fail "$name" "a group failed: $(grep ERROR "$work/zex.out" | head -1)"
    elif ! grep -q 'stopped after 600000000 instructions' "$work/zex.err"; then
      fail "$name" "did not stop at the bound: $(cat "$work/zex.err")"
    elif [ "$ok" -lt 3 ]; then
      fail "$name" "only $ok groups OK in 600 M instructions, not 3"
    else
      echo "flags.sh: $name: $ok groups reached, all OK"
    fi
  fi

  name="$flag loop"
  if bounded_run "$name" 1 "$work/loop.out" "$work/loop.err" \
      "$build/cpm-run" --max-instructions 10000000 "$work/loop.com"; then
    if grep -q 'stopped after 10000000 instructions' "$work/loop.err"; then
      echo "flags.sh: $name: 10 M instructions"
    else
      fail "$name" "did not stop at the bound: $(cat "$work/loop.err")"
    fi
  fi

  for test in cpu/test_cpu frame/test_frame; do
    name="$flag ${test#*/}"
    pushd "$build/tests/${test%/*}" >/dev/null  # where CTest runs it
    if bounded_run "$name" 0 "$work/test.out" "$work/test.err" \
        env TEST_TMPDIR="$root/$build/test-tmp/" "./${test#*/}"; then
      echo "flags.sh: $name: $(grep -E '^\[  PASSED  \]' "$work/test.out")"
    else
      grep -E 'Failure|FAILED' "$work/test.out" | head -20 >&2 || true
    fi
    popd >/dev/null
  done
done

if [ ${#failed[@]} -ne 0 ]; then
  printf 'flags.sh: FAILED: %s\n' "${failed[@]}" >&2
  exit 1
fi
echo "flags.sh: all passed"
