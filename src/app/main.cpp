// main.cpp: the program: its command line, then the run it asks for.
//
// With no options the program keeps its classic behaviour: Z88.rom, bank2.z88 and z88.log in
// the current directory, a window, no configuration read.
#include "app/command_line.h"

int main(int argc, char** argv) {
    install_stop_signals();
    const CommandLine command_line = parse_command_line(argc, argv);
    return command_line.options ? run(*command_line.options) : command_line.finish();
}
