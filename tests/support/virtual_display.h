// virtual_display.h: an X server of a test's own (Xvfb), on a display number the server picks
// itself, ended with the test.
#pragma once

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "support/process.h"

class VirtualDisplay {
public:
    // `screen` as Xvfb takes it: width x height x depth.
    bool start(const std::string& xvfb, std::string& error, const std::string& screen = "640x480x24") {
        int fds[2];
        if (pipe(fds) != 0) {
            error = "pipe failed";
            return false;
        }
        ProcessCommand command;
        // -noreset: a server whose last client leaves would reset itself, and refuse the next
        // test's connection for a moment.
        command.argv = {xvfb, "-displayfd", std::to_string(fds[1]), "-screen", "0", screen,
                        "-nolisten", "tcp", "-noreset"};
        command.keep_fds = {fds[1]};
        server_ = start_process(command);
        close(fds[1]);
        if (server_.pid <= 0) {
            close(fds[0]);
            error = server_.error;
            return false;
        }
        // Xvfb writes the display number once it accepts connections.
        std::string number;
        pollfd p{fds[0], POLLIN, 0};
        while (number.find('\n') == std::string::npos && poll(&p, 1, 20000) > 0) {
            char buffer[16];
            const ssize_t n = read(fds[0], buffer, sizeof buffer);
            if (n <= 0) break;
            number.append(buffer, static_cast<std::size_t>(n));
        }
        close(fds[0]);
        if (number.find('\n') == std::string::npos) {
            error = "Xvfb did not report a display";
            return false;
        }
        char name[32];
        std::snprintf(name, sizeof name, ":%d", std::atoi(number.c_str()));
        name_ = name;
        return true;
    }
    ~VirtualDisplay() { stop(); }
    void stop() {
        if (server_.pid > 0) {
            kill(server_.pid, SIGTERM);
            wait_process(server_, 10);
        }
        server_.pid = -1;
    }
    const std::string& name() const { return name_; }

private:
    Process server_;
    std::string name_;
};

// Runs a window program on `display`: X only (no Wayland, SDL's own choice of video), no sound
// device. In a sanitizer build the leak check is off: the window's system libraries (D-Bus
// under SDL, and libraries SDL loads and unloads itself) leave allocations at exit that are
// not ours to find.
inline void show_on(const VirtualDisplay& display, ProcessCommand& command) {
    const char* asan = std::getenv("ASAN_OPTIONS");
    command.set_env = {"DISPLAY=" + display.name(), "SDL_AUDIODRIVER=dummy",
                       "ASAN_OPTIONS=" + std::string(asan ? asan : "") + (asan && *asan ? ":" : "") +
                           "detect_leaks=0"};
    command.unset_env = {"WAYLAND_DISPLAY", "SDL_VIDEODRIVER"};
}
