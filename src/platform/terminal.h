// terminal.h: one key from the terminal the program was started from, for when there is no
// window to take keys from.
#pragma once

// Waits for one key on a terminal, without waiting for Enter and without echo, and returns its
// code. Without a terminal (CI, a pipe) nobody can press a key: -1 at once.
int wait_terminal_key();
