// backends.h: the two platforms main() can choose, the headless one and the window.
#pragma once

#include <memory>

#include "platform/host_platform.h"
#include "platform/key_script.h"

// The screen in memory; keys only from the script. When the script is used up a waited key is
// -1 (no key can ever come) and the run ends as if End had been pressed.
std::unique_ptr<HostPlatform> make_headless_platform(KeyScript keys);

// An SDL2 window of 640 x 480 times `scale` (1 or more), with the keyboard and the speaker.
// The scripted keys are typed first, then the real keyboard takes over. open_graphics fails
// (non-zero, with a message) when there is no display to show the window on.
std::unique_ptr<HostPlatform> make_window_platform(int scale, KeyScript keys);

// Safe to call from a signal handler: a window waiting for a key stops waiting, and every wait
// from then on gives -1 (no key will come), so the run can end. The headless platform never
// waits.
void interrupt_key_wait();
