#!/usr/bin/env bash
# regenerate_expected.sh [BUILD_DIR]: rewrite the expected screens in expected/ from what the
# program draws now. Look at the new PNGs before keeping them: the pixel checks in e2e_test.cpp
# still have to pass against them.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../../build}
cmake --build "$build" --target test_frame_e2e korvalt
KORVALT_REGENERATE=1 "$build/tests/frame/test_frame_e2e" --gtest_filter='EndToEnd.*Program*'
"$build/tests/frame/test_frame_e2e" --gtest_filter='EndToEnd.*Program*'
