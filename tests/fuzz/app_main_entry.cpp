// app_main_entry.cpp: the program's main() under another name, so that a fuzz target can call
// the whole program, command line and all, many times in one process.
#define main korvalt_main
#include "app/main.cpp"
