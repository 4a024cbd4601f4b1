// machine_fixture.h: a machine freshly switched on, nothing of a host around it.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frame/machine.h"
#include "hardware/ports.h"
#include "state.h"

class MachineTest : public ::testing::Test {
protected:
    void SetUp() override {
        machine_reset();
    }
};

// The speaker changes noted so far, as "tone 3200" or "silence" each.
inline std::vector<std::string> speaker_noted() {
    std::vector<std::string> noted;
    for (uint32_t i = 0; i < speaker_events.count; ++i) {
        const SpeakerChangeEvent& e = speaker_events.events[i];
        noted.push_back(e.hertz > 0 ? "tone " + std::to_string(e.hertz) : "silence");
    }
    return noted;
}

// Every latch of the hardware block, one by one, so a failure names the latch.
inline void expect_latches(const HardwareState& want, const HardwareState& got) {
    // EXPECT, not ASSERT, so one call reports every latch that differs.
    EXPECT_EQ(want.font_offset, got.font_offset) << "font_offset";
    EXPECT_EQ(want.clock_hold, got.clock_hold) << "clock_hold";
    EXPECT_EQ(want.speaker_sounding, got.speaker_sounding) << "speaker_sounding";
    EXPECT_EQ(want.interrupt_control, got.interrupt_control) << "interrupt_control";
    EXPECT_EQ(want.timer_status, got.timer_status) << "timer_status";
    EXPECT_EQ(want.timer_mask, got.timer_mask) << "timer_mask";
    EXPECT_EQ(want.key_interrupt_status, got.key_interrupt_status) << "key_interrupt_status";
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(want.clock_counters[i], got.clock_counters[i]) << "clock_counters " << i;
    EXPECT_EQ(want.clock_step_count, got.clock_step_count) << "clock_step_count";
    EXPECT_EQ(want.interrupt_pending, got.interrupt_pending) << "interrupt_pending";
}
