// terminal.cpp: one key from the terminal, with the terminal put back as it was.
#include "platform/terminal.h"

#include <termios.h>
#include <unistd.h>

int wait_terminal_key() {
    if (!isatty(STDIN_FILENO)) return -1;
    termios saved {};
    if (tcgetattr(STDIN_FILENO, &saved) != 0) return -1;
    termios raw = saved;
    raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    tcsetattr(STDIN_FILENO, TCSANOW, &raw);
    unsigned char ch = 0;
    const bool got = read(STDIN_FILENO, &ch, 1) == 1;
    tcsetattr(STDIN_FILENO, TCSANOW, &saved);
    return got ? ch : -1;
}
