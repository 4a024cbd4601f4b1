// ports.cpp: the Z88's hardware registers behind the Z80's IN and OUT.
//
// Only the low byte of the port address selects a register; the high byte (A for OUT (n),A, B
// for the ED forms) is ignored everywhere, the keyboard port included. Ports without a register
// ignore writes and read 0.
#include "hardware/ports.h"

#include "display/screen.h"
#include "memory/memory.h"
#include "state.h"

namespace {

// Control register bits (port 0xB0).
constexpr uint8_t kControlLowRam = 0x04;     // 0x0000-0x1FFF show RAM, writable
constexpr uint8_t kControlClockHold = 0x10;  // clock held at zero
constexpr uint8_t kControlSpeakerKeep = 0x40;  // leave the speaker as it is
constexpr uint8_t kControlTone = 0x80;       // tone on (when bit 6 is clear), else silence

constexpr uint8_t kTimerBits = kTimerTck | kTimerSec | kTimerMin;
constexpr uint8_t kKeyInterruptBit = 0x04;   // port 0xB6 clear bit, port 0xB1 read bit

// Only a list not emptied in time could fill up (a test driving the ports itself, with
// no frame/ to take it): the changes past its end are not kept.
void note_speaker(int hertz) {
    SpeakerEvents& list = speaker_events;
    if (list.count < SpeakerEvents::kCapacity)
        list.events[list.count++] = {emu.frame.pass_count, hertz};
}

void write_control(uint8_t v) {
    HardwareState& hw = emu.hw;
    // The low-area switch is rewritten on every write, whatever the other bits say.
    select_low_area((v & kControlLowRam) != 0);
    hw.clock_hold = (v & kControlClockHold) ? 1 : 0;

    if (v & kControlSpeakerKeep) return;  // speaker unchanged, sounding or silent
    if (v & kControlTone) {
        // Every such write sets the tone up again, even while it is already sounding.
        hw.speaker_sounding = 1;
        note_speaker(kSpeakerHertz);
    } else {
        hw.speaker_sounding = 0;
        note_speaker(0);
    }
}

}  // namespace

void port_out(uint16_t port, uint8_t value) {
    HardwareState& hw = emu.hw;
    switch (port & 0xFF) {
    case 0x70: {
        // Font window: the value in units of 2 KB; only its bits 0-4 survive in 16 bits. The
        // drawing redraws only cells whose bytes changed, so a new window starts it afresh:
        // every glyph on the screen comes from the new window at the next drawing.
        const auto offset = static_cast<uint16_t>(value << 11);
        if (offset != hw.font_offset) {
            hw.font_offset = offset;
            screen_cache_reset();
        }
        break;
    }
    case 0xB0:
        write_control(value);
        break;
    case 0xB1:
        hw.interrupt_control = value;  // all eight latches rewritten
        break;
    case 0xB4:
        // Acknowledge: the flags go down, and with them their requests.
        hw.timer_status &= static_cast<uint8_t>(~(value & kTimerBits));
        hw.interrupt_pending &= hw.timer_status;
        break;
    case 0xB5:
        hw.timer_mask = value & kTimerBits;
        break;
    case 0xB6:
        if (value & kKeyInterruptBit) hw.key_interrupt_status = 0;
        break;
    case 0xD0:
    case 0xD1:
    case 0xD2:
    case 0xD3:
        bind_segment(static_cast<uint8_t>((port & 0xFF) - 0xD0), value);
        break;
    default:
        break;  // 0x71-0x74 and every port without a register: accepted, no effect
    }
}

uint8_t port_in(uint16_t port) {
    const HardwareState& hw = emu.hw;
    switch (port & 0xFF) {
    case 0xB1:
        return hw.key_interrupt_status ? kKeyInterruptBit : 0;
    case 0xB2:
        return 0xFF;  // keyboard matrix: no key down in any row
    case 0xB5:
        return hw.timer_status & kTimerBits;
    case 0xD0:
    case 0xD1:
    case 0xD2:
    case 0xD3:
    case 0xD4:
        return static_cast<uint8_t>(hw.clock_counters[(port & 0xFF) - 0xD0]);
    default:
        return 0;
    }
}
