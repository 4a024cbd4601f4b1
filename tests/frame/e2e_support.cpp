// e2e_support.cpp: child processes and PNG reading for the end-to-end tests.
#include "e2e_support.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>

#include <png.h>

// Runs a child process with its output sent to files, then gathers how it ended and what it wrote;
// separate helpers decode PNGs to RGB and compare them pixel by pixel. start_child builds the
// environment, redirections and signal state and spawns; wait_child polls the pid and reads the
// output files back, so the paths travel in Child from one to the other. Failures come back as
// values: a pid of -1, false with a message, or an empty string.
extern char** environ;

namespace {

// Inherited entries named in either list are dropped before the set_env pairs are appended, so a
// name both unset and set reaches the child once, with the new value.
std::vector<std::string> child_environment(const ChildCommand& command) {
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('='));
        bool drop = false;
        for (const std::string& u : command.unset_env) drop = drop || u == name;
        for (const auto& s : command.set_env) drop = drop || s.first == name;
        if (!drop) env.push_back(entry);
    }
    for (const auto& s : command.set_env) env.push_back(s.first + "=" + s.second);
    return env;
}

// The pointers lead into the strings themselves, so the vector passed in must outlive the result
// and stay unchanged. The closing null is the end mark that spawning requires.
std::vector<char*> pointers(std::vector<std::string>& strings) {
    std::vector<char*> p;
    for (std::string& s : strings) p.push_back(s.data());
    p.push_back(nullptr);
    return p;
}

}  // namespace

Child start_child(const ChildCommand& command) {
    Child child;
    child.out_path = command.out_path;
    child.err_path = command.err_path;

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, command.in_path.empty() ? "/dev/null" : command.in_path.c_str(),
                                     O_RDWR, 0);
    posix_spawn_file_actions_addopen(&actions, 1, command.out_path.empty() ? "/dev/null" : command.out_path.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, command.err_path.empty() ? "/dev/null" : command.err_path.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Duplicating a descriptor onto itself clears its close-on-exec flag, which would otherwise
    // close it when the program starts.
    for (int fd : command.keep_fds) posix_spawn_file_actions_adddup2(&actions, fd, fd);
    // File actions run in the order added: the redirections above are opened before the folder
    // changes, so relative paths there mean the same files that wait_child later reads from the
    // parent's folder.
    if (!command.cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, command.cwd.c_str());

    // The child gets default signal handling, whatever the test runner set up.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t all, none;
    sigfillset(&all);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    std::vector<std::string> args = command.argv;
    std::vector<std::string> env = child_environment(command);
    std::vector<char*> argv = pointers(args);
    std::vector<char*> envp = pointers(env);
    pid_t pid = -1;
    // On failure pid stays -1, which makes wait_child return at once with exited false and status
    // -1.
    if (posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), envp.data()) == 0)
        child.pid = pid;
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return child;
}

ChildEnd wait_child(const Child& child, double seconds, bool kill_at_deadline) {
    ChildEnd end;
    if (child.pid <= 0) return end;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    int raw = 0;
    for (;;) {
        // Polling comes before the deadline check, so even with zero seconds a child that has
        // already ended is collected.
        const pid_t done = waitpid(child.pid, &raw, WNOHANG);
        if (done == child.pid) {
            end.exited = true;
            break;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            // Returns before the output files are read: out and err stay empty and status stays
            // -1.
            if (!kill_at_deadline) return end;
            kill(child.pid, SIGKILL);
            // This blocking wait reaps the killed child and fills raw, so status normally becomes
            // 128 + 9 = 137 while exited stays false.
            waitpid(child.pid, &raw, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (WIFEXITED(raw)) end.status = WEXITSTATUS(raw);
    else if (WIFSIGNALED(raw)) end.status = 128 + WTERMSIG(raw);
    if (!child.out_path.empty()) end.out = read_text_file(child.out_path);
    if (!child.err_path.empty()) end.err = read_text_file(child.err_path);
    return end;
}

ChildEnd run_child(const ChildCommand& command, double seconds) {
    return wait_child(start_child(command), seconds);
}

std::string find_on_path(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    std::size_t from = 0;
    while (from <= dirs.size()) {
        // The last entry has no colon after it, so the end is capped at the string's size. For
        // "/bin:/opt", from goes 0, 5, 10 and the loop stops past size 9. Empty entries are
        // skipped.
        const std::size_t to = std::min(dirs.find(':', from), dirs.size());
        const std::string candidate = dirs.substr(from, to - from) + "/" + name;
        if (to > from && access(candidate.c_str(), X_OK) == 0) return candidate;
        from = to + 1;
    }
    return "";
}

bool read_png(const std::string& path, Image& image, std::string& error) {
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str())) {
        error = "cannot read PNG " + path + ": " + png.message;
        return false;
    }
    // Must be set before the size is computed: PNG_IMAGE_SIZE depends on the format, here three
    // bytes a pixel.
    png.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> bytes(PNG_IMAGE_SIZE(png));
    if (!png_image_finish_read(&png, nullptr, bytes.data(), 0, nullptr)) {
        error = "cannot decode PNG " + path + ": " + png.message;
        png_image_free(&png);
        return false;
    }
    image.width = static_cast<int>(png.width);
    image.height = static_cast<int>(png.height);
    image.pixels.resize(static_cast<std::size_t>(image.width) * image.height);
    // Rows are packed without padding (stride 0), so pixel i starts at byte 3i; pixel 1 takes
    // bytes 3 to 5.
    for (std::size_t i = 0; i < image.pixels.size(); ++i)
        image.pixels[i] = {bytes[i * 3], bytes[i * 3 + 1], bytes[i * 3 + 2]};
    return true;
}

Difference compare_images(const Image& a, const Image& b, int skip_top, int skip_bottom) {
    Difference d;
    if (a.width != b.width || a.height != b.height) {
        // A count of -1 marks different sizes, which no pixel count can be mistaken for; first_x
        // and first_y stay -1.
        d.count = -1;
        return d;
    }
    for (int y = 0; y < a.height; ++y) {
        // With the defaults of -1 no row satisfies y < -1, so every row is compared. With 2 and 4,
        // rows 2 and 3 are left out.
        if (y >= skip_top && y < skip_bottom) continue;
        for (int x = 0; x < a.width; ++x) {
            if (a.at(x, y) == b.at(x, y)) continue;
            if (d.count++ == 0) {
                d.first_x = x;
                d.first_y = y;
            }
        }
    }
    return d;
}

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string read_text_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string make_temp_dir() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/korvalt_e2e_XXXXXX";
    // mkdtemp replaces the six X's in place, so pattern then holds the real path. Removing the
    // folder is left to the caller.
    if (mkdtemp(pattern.data()) == nullptr) return "";
    return pattern;
}
