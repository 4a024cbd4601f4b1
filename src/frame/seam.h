// seam.h: the platform the machine's host talks to, set by the front end or a test before
// anything runs. frame/, monitor/, app/ and web/ reach it; the folders below frame/ (cpu/,
// memory/, hardware/, display/, trace/) never do: they draw and sound into buffers of their own,
// which frame/ gives the platform (machine_output, frame/machine.h). A backend is given what
// it needs through its own calls.
#pragma once

#include "platform/platform.h"

inline Platform* platform = nullptr;
