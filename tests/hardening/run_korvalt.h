// run_korvalt.h: running the real korvalt binary from a test, in a folder of the test's own,
// with its output streams in files.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace hardening {

namespace fs = std::filesystem;

inline std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void write_bytes(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

struct Outcome {
    bool exited = false;   // ended by returning from main (or exit)
    int status = -1;       // its exit status
    int signal = 0;        // the signal that killed it, when it did not exit
    std::string out;       // standard output
    std::string err;       // standard error
    std::string describe() const {
        return exited ? "exit status " + std::to_string(status)
                      : "killed by signal " + std::to_string(signal);
    }
};

// What a run may have beyond its arguments and folder.
struct Extras {
    std::vector<std::string> unset_env;   // variables taken out of the environment
    std::vector<std::string> set_env;     // NAME=VALUE added to it
    // Called once the program has started, with its pid; may send it signals.
    std::function<void(pid_t)> while_running;
    int timeout_seconds = 120;
};

// Runs `binary` with `args` in `folder`, with stdin from /dev/null (no terminal, as in CI). A
// program still running after the timeout is killed and reported as killed by SIGKILL.
inline Outcome run(const std::string& binary, const std::vector<std::string>& args,
                   const fs::path& folder, const Extras& extras = {}) {
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        bool drop = false;
        for (const std::string& name : extras.unset_env)
            if (entry.rfind(name + "=", 0) == 0) drop = true;
        for (const std::string& set : extras.set_env)
            if (entry.rfind(set.substr(0, set.find('=') + 1), 0) == 0) drop = true;
        if (!drop) env.push_back(entry);
    }
    env.insert(env.end(), extras.set_env.begin(), extras.set_env.end());

    std::vector<std::string> argv_text = {binary};
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    std::vector<char*> argv, envp;
    for (std::string& a : argv_text) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);

    const fs::path out_path = folder / ".stdout", err_path = folder / ".stderr";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    Outcome outcome;
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, binary.c_str(), &actions, nullptr, argv.data(),
                                    envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        outcome.err = "cannot start " + binary;
        return outcome;
    }
    if (extras.while_running) extras.while_running(pid);

    int wait_status = 0;
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::seconds(extras.timeout_seconds);
    for (;;) {
        const pid_t done = waitpid(pid, &wait_status, WNOHANG);
        if (done == pid) break;
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &wait_status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    outcome.exited = WIFEXITED(wait_status);
    outcome.status = outcome.exited ? WEXITSTATUS(wait_status) : -1;
    outcome.signal = WIFSIGNALED(wait_status) ? WTERMSIG(wait_status) : 0;
    outcome.out = read_text(out_path);
    outcome.err = read_text(err_path);
    fs::remove(out_path);
    fs::remove(err_path);
    return outcome;
}

// A fresh, empty folder for one test.
inline fs::path fresh_folder(const std::string& name) {
    const fs::path folder = fs::path(KORVALT_HARDENING_WORK) / name;
    std::error_code error;
    fs::permissions(folder, fs::perms::owner_all, fs::perm_options::add, error);
    for (const auto& entry : fs::recursive_directory_iterator(folder, error))
        fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, error);
    fs::remove_all(folder, error);
    fs::create_directories(folder);
    return folder;
}

}  // namespace hardening
