// process.cpp: starting a child with posix_spawn, its output in memory files, and waiting for
// it with a deadline.
#include "support/process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>

// Starts a child, lets the test look at its output while it runs, and turns its end into a
// ProcessEnd. start_process returns a Process holding the pid and two memory files; wait_process
// polls that pid, collects both files, then closes them and resets the pid. A failed start leaves
// the pid at -1 with the reason in `error`, which wait_process passes on, so run_process needs no
// check in between. Process has no destructor: a started one has to go through wait_process until
// it has ended.
extern char** environ;

namespace {

// Names about to be set are dropped from the inherited list first, then the new entries are
// appended: an inherited A=1 with A=2 in set_env leaves just A=2. A name in both unset_env and
// set_env ends up set.
std::vector<std::string> child_environment(const ProcessCommand& command) {
    std::vector<std::string> dropped = command.unset_env;
    for (const std::string& set : command.set_env) dropped.push_back(set.substr(0, set.find('=')));
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('='));
        if (std::find(dropped.begin(), dropped.end(), name) == dropped.end()) env.push_back(entry);
    }
    env.insert(env.end(), command.set_env.begin(), command.set_env.end());
    return env;
}

// The null-terminated array that posix_spawnp takes. It points into `strings`, which must stay
// alive and unchanged while it is used.
std::vector<char*> pointers(std::vector<std::string>& strings) {
    std::vector<char*> p;
    for (std::string& s : strings) p.push_back(s.data());
    p.push_back(nullptr);
    return p;
}

// Everything written to a memory file so far, from its start.
std::string contents(int fd) {
    std::string text;
    if (fd < 0) return text;
    char block[65536];
    off_t at = 0;
    ssize_t got;
    // pread leaves the file offset alone. The child writes through the same offset, shared by
    // dup2, so a plain read here would move the place of its next write.
    while ((got = pread(fd, block, sizeof block, at)) > 0) {
        text.append(block, static_cast<std::size_t>(got));
        at += got;
    }
    return text;
}

// The -1 left behind makes a second call harmless and makes contents() return an empty text.
void close_files(Process& process) {
    if (process.out_fd >= 0) close(process.out_fd);
    if (process.err_fd >= 0) close(process.err_fd);
    process.out_fd = process.err_fd = -1;
}

}  // namespace

// The order matters: a program killed at the deadline also carries SIGKILL in `signal`, and is to
// be reported as late, not as killed.
std::string ProcessEnd::describe() const {
    if (!started) return "not started: " + err;
    if (timed_out) return "still running at the deadline";
    if (exited) return "exit status " + std::to_string(status);
    return "killed by signal " + std::to_string(signal) + " (" + strsignal(signal) + ")";
}

// Output goes to files, not pipes, so a child that writes a lot does not block while nobody reads.
// Each failure returns with pid -1, `error` set and no file left open.
Process start_process(const ProcessCommand& command) {
    Process process;
    process.timeout_seconds = command.timeout_seconds;
    if (command.argv.empty()) {
        process.error = "no program named";
        return process;
    }
    // The child's end of these is a dup2 of them, which drops the close-on-exec flag.
    process.out_fd = memfd_create("korvalt-test-stdout", MFD_CLOEXEC);
    process.err_fd = memfd_create("korvalt-test-stderr", MFD_CLOEXEC);
    if (process.out_fd < 0 || process.err_fd < 0) {
        process.error = std::string("memfd_create: ") + std::strerror(errno);
        close_files(process);
        return process;
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // A device (a terminal, /dev/null) opens for reading and writing, as a terminal's standard
    // input is; a file for reading, so that a read-only one will do.
    const std::string in = command.stdin_path.empty() ? "/dev/null" : command.stdin_path;
    struct stat in_stat;
    const bool device = stat(in.c_str(), &in_stat) == 0 && S_ISCHR(in_stat.st_mode);
    posix_spawn_file_actions_addopen(&actions, 0, in.c_str(), device ? O_RDWR : O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, process.out_fd, 1);
    posix_spawn_file_actions_adddup2(&actions, process.err_fd, 2);
    // Duplicating a descriptor onto itself clears its close-on-exec flag in the child and leaves
    // the test's own copy as it is.
    for (int fd : command.keep_fds) posix_spawn_file_actions_adddup2(&actions, fd, fd);
    // Actions run in the order added, so a relative stdin_path is opened from the test's folder,
    // before this change of folder.
    if (!command.folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, command.folder.c_str());

    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t all, none;
    sigfillset(&all);
    sigemptyset(&none);
    // Ignored and blocked signals would otherwise pass through exec to the child. Without the two
    // flags below, both sets would be disregarded.
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    std::vector<std::string> args = command.argv;
    std::vector<std::string> env = child_environment(command);
    std::vector<char*> argv = pointers(args);
    std::vector<char*> envp = pointers(env);
    pid_t pid = -1;
    // The error number is the return value, not errno.
    const int failed = posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), envp.data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) {
        process.error = "cannot start " + command.argv[0] + ": " + std::strerror(failed);
        close_files(process);
        return process;
    }
    process.pid = pid;
    return process;
}

std::string error_so_far(const Process& process) { return contents(process.err_fd); }
std::string output_so_far(const Process& process) { return contents(process.out_fd); }

// SigCgt is a hexadecimal mask with signal n at bit n - 1: SIGTERM, 15, is bit 14, or 4000. The
// file is opened anew each round to get a fresh mask.
void wait_until_caught(pid_t pid, int signal_number) {
    const std::string status = "/proc/" + std::to_string(pid) + "/status";
    for (int i = 0; i < 10000; ++i) {
        std::ifstream in(status);
        std::string line;
        while (std::getline(in, line))
            if (line.rfind("SigCgt:", 0) == 0 &&
                (std::stoull(line.substr(7), nullptr, 16) >> (signal_number - 1) & 1))
                return;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

ProcessEnd wait_process(Process& process, double seconds, bool kill_at_deadline) {
    ProcessEnd end;
    if (process.pid <= 0) {
        end.err = process.error;
        return end;
    }
    end.started = true;
    if (seconds < 0) seconds = process.timeout_seconds;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    int raw = 0;
    for (;;) {
        // Asked before the clock is looked at, so a child that has already ended counts as ended
        // even when the deadline has passed.
        if (waitpid(process.pid, &raw, WNOHANG) == process.pid) break;
        if (std::chrono::steady_clock::now() >= deadline) {
            end.timed_out = true;
            if (!kill_at_deadline) {
                // The pid and files stay as they are for the next wait; `out` is left empty here.
                end.err = contents(process.err_fd);
                return end;
            }
            kill(process.pid, SIGKILL);
            // Blocks until the child is reaped. If it ended by itself just before the kill, `raw`
            // holds that end, with timed_out still set.
            waitpid(process.pid, &raw, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    end.exited = WIFEXITED(raw);
    if (end.exited) end.status = WEXITSTATUS(raw);
    if (WIFSIGNALED(raw)) end.signal = WTERMSIG(raw);
    end.out = contents(process.out_fd);
    end.err = contents(process.err_fd);
    close_files(process);
    // A further wait now reports "not started" instead of waiting on a pid that may belong to
    // another process.
    process.pid = -1;
    return end;
}

ProcessEnd run_process(const ProcessCommand& command) {
    Process process = start_process(command);
    return wait_process(process);
}

// For "/a:/b" the first round takes 0 to 2, the next 3 to 5, and `from` = 6 ends the loop. Empty
// entries are skipped.
std::string find_on_path(const std::string& name) {
    const char* path = std::getenv("PATH");
    const std::string dirs = path ? path : "/usr/bin:/bin";
    std::size_t from = 0;
    while (from <= dirs.size()) {
        const std::size_t to = std::min(dirs.find(':', from), dirs.size());
        const std::string candidate = dirs.substr(from, to - from) + "/" + name;
        if (to > from && access(candidate.c_str(), X_OK) == 0) return candidate;
        from = to + 1;
    }
    return "";
}
