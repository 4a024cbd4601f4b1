// man_help.cpp: what help2man reads to make the manual page: korvalt's own help text, with its
// keys, the monitor's commands and the exit status as sections of their own (app/'s
// manual_page_text()). Built with the program, never installed.
//   korvalt-man-help --help | --version
#include <cstdio>
#include <cstring>

#include "app/command_line.h"
#include "version.h"

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::puts("korvalt " KORVALT_VERSION);
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        std::fputs(manual_page_text().c_str(), stdout);
        return 0;
    }
    std::fputs("usage: korvalt-man-help --help | --version\n", stderr);
    return 2;
}
