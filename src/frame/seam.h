// seam.h: the platform the machine talks to, set by the front end or a test before anything
// runs. Only the core reaches it; a backend is handed what it needs through its own calls.
#pragma once

#include "platform/platform.h"

inline Platform* platform = nullptr;
