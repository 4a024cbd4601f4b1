// drive.h: a machine run slice after slice as a front end without a window runs it, the keys
// the key hand-over waits for from the platform, for tests that compare runs.
#pragma once

#include <cstdint>
#include <vector>

#include "frame/machine.h"
#include "frame/seam.h"

// Run until pass `until`, or the end of the run.
inline void drive(uint64_t until) {
    for (;;) {
        const SliceResult s = run_slice({until});
        if (s.end == SliceEnd::kStopped) return;
        if (s.end == SliceEnd::kKeyWait) {
            machine_key(platform->wait_key(emu.frame.pass_count));
            continue;
        }
        if (emu.frame.pass_count >= until) return;
    }
}

// `keys` and then `more`, `times` times over: a key script that goes on for long.
inline std::vector<int> repeated(std::vector<int> keys, const std::vector<int>& more, int times) {
    for (int i = 0; i < times; ++i) keys.insert(keys.end(), more.begin(), more.end());
    return keys;
}
