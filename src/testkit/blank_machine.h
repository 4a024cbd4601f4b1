// blank_machine.h: the machine started with both images empty (every byte 0, a NOP), for the
// tests, fuzzers and benchmarks that place their own program (in RAM, flat_ram.h) or load a
// snapshot; link korvalt_frame.
#pragma once

#include <string>

#include "frame/machine.h"

// Start-up with no image and the log at `log_path` ("/dev/null" for none); false when start-up
// fails.
inline bool start_blank_machine(const std::string& log_path) {
    static const unsigned char kNothing[1] = {0};
    StartOptions options;
    options.rom = {"", kNothing, 0};
    options.bank2 = {"", kNothing, 0};
    options.log_path = log_path;
    RunResult failure{};
    return machine_start(options, failure);
}
