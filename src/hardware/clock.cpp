// clock.cpp: the real-time clock, counted in executed instructions, and interrupt delivery.
//
// Counter 0 counts ticks (0-199), 1 seconds (0-59), 2 minutes (0-255), 3 units of 256 minutes
// (0-255), 4 units of 65536 minutes (0-31). One second is 300000 instructions.
#include "hardware/clock.h"

#include "cpu/registers.h"
#include "memory/memory.h"
#include "state.h"

namespace {

constexpr uint8_t kDeliveryGate = 0x01;  // interrupt_control bit 0
constexpr uint8_t kTimerGate = 0x02;     // interrupt_control bit 1
constexpr uint8_t kHaltOpcode = 0x76;
constexpr uint16_t kInterruptVector = 0x0038;

// A source raises its status flag only when it is enabled, its previous raise has been
// acknowledged, and the timer gate is open. A raise is a request for this pass only.
void raise(uint8_t source) {
    HardwareState& hw = emu.hw;
    if ((hw.timer_mask & source) && !(hw.timer_status & source) &&
        (hw.interrupt_control & kTimerGate)) {
        hw.timer_status |= source;
        hw.interrupt_pending = 1;
    }
}

}  // namespace

// While held, every pass zeroes the clock; counting starts from zero once it is released.
void clock_held() {
    HardwareState& hw = emu.hw;
    hw.clock_step_count = 0;
    for (auto& counter : hw.clock_counters) counter = 0;
}

void clock_tick() {
    HardwareState& hw = emu.hw;
    hw.clock_step_count = 0;

    uint16_t* const c = hw.clock_counters;
    // TCK comes on even ticks only: at most every 3000 instructions.
    if ((++c[0] & 1) == 0) raise(kTimerTck);
    if (c[0] != kTicksPerSecond) return;
    c[0] = 0;

    raise(kTimerSec);
    if (++c[1] != 60) return;
    c[1] = 0;

    raise(kTimerMin);
    if (++c[2] != 256) return;
    c[2] = 0;

    if (++c[3] != 256) return;
    c[3] = 0;

    if (++c[4] == 32) c[4] = 0;
}

// Entered with a request raised in this pass (interrupt_deliver has tested it).
void interrupt_accept() {
    RegisterFile& cpu = emu.cpu;
    if (!cpu.IFF1 || !(emu.hw.interrupt_control & kDeliveryGate)) return;

    // HALT leaves PC on its own opcode; an interrupt ends the HALT and returns after it. Only a
    // HALT that really sits at PC counts: the byte there is looked at as well as the opcode.
    uint16_t ret = cpu.PC;
    if (cpu.current_opcode == kHaltOpcode && mem_read_byte(ret) == kHaltOpcode)
        ret = static_cast<uint16_t>(ret + 1);

    // Accepting the interrupt disables further ones until the service code re-enables them.
    cpu.IFF1 = 0;
    cpu.IFF2 = 0;
    reg::sp() = static_cast<uint16_t>(reg::sp() - 2);
    mem_write_word(reg::sp(), ret);
    cpu.PC = kInterruptVector;
}
