// ports.h: the Z88's hardware registers as the Z80 reaches them through IN and OUT.
//
// Only the low byte of the 16-bit port address selects the register.
#pragma once

#include <cstdint>

constexpr int kSpeakerHertz = 3200;

void port_out(uint16_t port, uint8_t value);
uint8_t port_in(uint16_t port);

// ---------------------------------------------------------------- the speaker's changes
// Every write of the control register that sets the speaker (bit 6 clear) is noted here with
// the pass it happened in, in order: a tone of kSpeakerHertz set up (again), or silence. frame/
// gives them to the platform at the end of every slice, and before the list runs out of room,
// and empties it (machine_output). It is host output, not the machine: no snapshot holds it,
// and the machine's reset empties it.
struct SpeakerChangeEvent {
    uint64_t pass;  // emu.frame.pass_count at the write: the pass whose instruction wrote it
    int hertz;      // kSpeakerHertz, or 0 for silence
};

struct SpeakerEvents {
    // One instruction writes the port at most 256 times (OTIR with B = 0); frame/ empties the
    // list after any pass that leaves less room than that (kSpeakerEventsRoom).
    static constexpr uint32_t kCapacity = 1024;
    SpeakerChangeEvent events[kCapacity];
    uint32_t count;
};

constexpr uint32_t kSpeakerEventsRoom = 256;

inline SpeakerEvents speaker_events;

// The list must go to the platform now: after this pass fewer than kSpeakerEventsRoom are free.
inline bool speaker_events_crowded() {
    return speaker_events.count > SpeakerEvents::kCapacity - kSpeakerEventsRoom;
}
