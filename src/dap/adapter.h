// adapter.h: `korvalt --dap`: the monitor's engine driven by an editor's debugger through the
// Debug Adapter Protocol, on a pair of file descriptors (standard input and output).
//
// The adapter is the prompt's twin: breakpoints are the monitor's own, a run is the session's
// (monitor_run), the debug console runs monitor commands. Requests are read on a thread of their
// own, so that `pause` breaks into a run as Ctrl+C does; everything else is answered in order
// on the caller's thread, between runs.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "frame/machine.h"
#include "monitor/session.h"

// What `launch` asks of the program: start the machine from these command-line options (the
// launch arguments in their command-line form: "--demo", "--symbols", "demo.sym", ...), headless,
// and fill in the session's options. Empty on success, else what was wrong, naming the option.
using DapStart = std::function<std::string(const std::vector<std::string>& options,
                                           SessionOptions& session)>;
// The run is over (ended, or the client let it go): the outputs due, then its exit status.
using DapFinish = std::function<int(const RunResult& result)>;

// Serve one client until it disconnects or its input ends; the program's exit status: the
// run's, 0 when none ran, 1 when the stream could not be read on.
int dap_serve(int in_fd, int out_fd, const DapStart& start, const DapFinish& finish);

// The launch arguments an editor may give and their command-line forms, for the table of bad
// arguments and the error text; exposed for the tests.
// The name of the launch argument a command-line option stands for ("--keys-file": "keysFile"),
// or the option itself when none does.
std::string dap_argument_of(const std::string& option);
