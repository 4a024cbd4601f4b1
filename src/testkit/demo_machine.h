// demo_machine.h: the machine started on the demo system built into the program, for the tests
// and benchmarks that run it (link korvalt_demo_images).
#pragma once

#include <string>
#include <vector>

#include "demo_images.h"
#include "frame/machine.h"

// Start-up on the demo's two images, the log at `log_path`; false when start-up fails.
inline bool start_demo_machine(const std::string& log_path) {
    StartOptions options;
    options.rom = {"", korvalt_demo_rom, sizeof korvalt_demo_rom};
    options.bank2 = {"", korvalt_demo_bank2, sizeof korvalt_demo_bank2};
    options.log_path = log_path;
    RunResult failure{};
    return machine_start(options, failure);
}

// Keys for a run that goes through most of the demo: trace on for the first keys, text, the
// timed sieve (clock, interrupts, redraws), a beep (HALT until each tick), a help page from
// the second image; then the keys are used up and the run ends as with End.
inline const std::vector<int> kDemoTourKeys = {0, 0x41, 'a', 'b', 0, 0x42, 'H', 'i', 0x0D, 0, 0x3D,
                                               'x', 0, 0x3C, 0, 0x3F, 'y', 0, 0x4B, 'z'};
