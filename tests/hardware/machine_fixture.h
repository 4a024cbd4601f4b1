// machine_fixture.h: a machine freshly switched on, with a recording platform attached.
#pragma once

#include <gtest/gtest.h>

#include "hardware/hardware.h"
#include "memory/memory.h"
#include "state.h"
#include "support/recording_platform.h"

// Puts the global emulator state back to its start before each test and points the global platform
// at a recorder owned by the fixture, so tests can check both latches and speaker calls. The
// comparison below takes expected and actual latch sets.
class MachineTest : public ::testing::Test {
protected:
    // Some tests call this again between cases; that resets the machine but leaves what rec has
    // already recorded.
    void SetUp() override {
        memory_init();
        emu.cpu = RegisterFile{};
        hardware_reset();
        platform = &rec;
    }
    // rec is destroyed with the fixture, so the global pointer must be dropped first or it would
    // dangle.
    void TearDown() override { platform = nullptr; }

    RecordingPlatform rec;
};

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
