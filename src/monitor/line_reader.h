// line_reader.h: command lines for the monitor, from a terminal with line editing and history
// (libedit), or line by line from a pipe or a file, which never waits for a terminal. On the
// terminal Ctrl+C gives up the line being typed, as in a shell, and the prompt comes again.
//
// Lines are read on a thread of their own, so the caller can keep a window answering while the
// prompt waits: ask for a line, then look for it as often as suits.
#pragma once

#include <string>

enum class LineStatus { kLine, kEnd, kWaiting };

// Start reading standard input; line editing when it is a terminal (and `editing` allows).
void line_reader_start(bool editing = true);

// Show the prompt and read one line (at most one request is outstanding).
void line_reader_request(const char* prompt);

// The requested line, if it has come within `timeout_ms`: kLine with `line` set, kEnd at the
// end of input, or kWaiting.
LineStatus line_reader_wait(std::string& line, int timeout_ms);

// True when the lines come from a terminal with line editing.
bool line_reader_editing();

// Leave the terminal as it was found. A read still waiting is abandoned.
void line_reader_stop();
