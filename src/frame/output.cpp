// output.cpp: the machine's output, given to the platform.
//
// The display draws into its framebuffer (display/screen.h) and the control register notes the
// speaker's changes (hardware/ports.h); neither knows the platform. Here, at the end of every
// slice and before every present, the area drawn goes to the platform's screen and the speaker
// changes go to its speaker, in the order they happened, each with its pass, so a backend sees
// the same calls as if it had been called at each change, only later in host time.
#include "display/screen.h"
#include "frame/machine.h"
#include "frame/seam.h"
#include "hardware/ports.h"

void machine_output() {
    ScreenArea& drawn = framebuffer.drawn;
    SpeakerEvents& speaker = speaker_events;
    if (platform != nullptr) {
        if (!drawn.empty())
            platform->take_screen(&framebuffer.pixels[0][0], drawn);
        for (uint32_t i = 0; i < speaker.count; ++i) {
            const SpeakerChangeEvent& change = speaker.events[i];
            if (change.hertz > 0) platform->tone(change.hertz, change.pass);
            else platform->silence(change.pass);
        }
    }
    drawn = {};
    speaker.count = 0;
}

void machine_present() {
    machine_output();
    platform->present();
}
