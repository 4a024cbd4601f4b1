// process.h: running a program from a test, korvalt or any other, and seeing how it ended.
//
// The one process runner of the end-to-end tests: every test that starts a program (korvalt,
// Xvfb, ImageMagick's import, a shell) goes through run_process, or start_process and
// wait_process when it must act while the program runs. Standard input is /dev/null unless a
// file is named (never the test's terminal: CI has none); standard output and error are kept
// in memory and handed back when the program ends. The child gets default signal handling
// and an empty signal mask, whatever the test runner set up. Link korvalt_test_support.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

struct ProcessCommand {
    std::vector<std::string> argv;       // argv[0] is looked up on PATH when it has no '/'
    std::string folder;                  // where it runs; empty: the test's own folder
    std::string stdin_path;              // empty: /dev/null
    std::vector<std::string> set_env;    // NAME=VALUE, replacing any NAME already set
    std::vector<std::string> unset_env;  // names taken out of the environment
    std::vector<int> keep_fds;           // descriptors the child inherits as they are
    double timeout_seconds = 120;        // run_process kills it (SIGKILL) after this long
};

struct ProcessEnd {
    bool started = false;    // false: it could not be started (`err` says why)
    bool timed_out = false;  // still running at the deadline
    bool exited = false;     // ended by returning from main or calling exit
    int status = -1;         // its exit status, when it exited
    int signal = 0;          // the signal that ended it, when it did not exit
    std::string out;         // standard output
    std::string err;         // standard error
    // "exit status 2", "killed by signal 9", "still running after 60 s", for messages.
    std::string describe() const;
};

// A started program: its pid and the memory files its output goes to.
struct Process {
    pid_t pid = -1;
    int out_fd = -1;
    int err_fd = -1;
    double timeout_seconds = 120;
    std::string error;  // why it did not start, when pid is -1
};

Process start_process(const ProcessCommand& command);
// What the program has written to standard error (standard output) so far, while it runs.
std::string error_so_far(const Process& process);
std::string output_so_far(const Process& process);
// Until the program catches `signal_number` (its handler installed: SigCgt in /proc), a signal
// would end it by the default action. A machine too loaded to get there in 20 s ends the wait
// anyway.
void wait_until_caught(pid_t pid, int signal_number);
// Waits at most `seconds` (the command's timeout when negative). A program still running then
// is killed with SIGKILL, unless `kill_at_deadline` is false: it then runs on, `timed_out` is
// set, and it can be waited for again. Otherwise the process is done with (its files closed).
ProcessEnd wait_process(Process& process, double seconds = -1, bool kill_at_deadline = true);
// start_process and wait_process in one.
ProcessEnd run_process(const ProcessCommand& command);

// A program found on PATH, or "" when there is none.
std::string find_on_path(const std::string& name);
