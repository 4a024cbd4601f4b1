// seam.cpp: the platform the machine talks to, set by main() or a test.
#include "platform/platform.h"

Platform* platform = nullptr;
