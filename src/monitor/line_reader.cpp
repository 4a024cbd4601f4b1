// line_reader.cpp: libedit's readline on a terminal, getline elsewhere, on a reading thread.
#include "monitor/line_reader.h"

#include <editline/readline.h>
#include <pthread.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <thread>

namespace {

struct Reader {
    std::mutex lock;
    std::condition_variable changed;
    bool started = false;
    bool editing = false;
    bool requested = false;  // the reading thread is to read a line
    bool ready = false;      // a line (or the end) is waiting for the caller
    bool ended = false;
    std::string prompt;
    std::string line;
    termios saved_terminal{};
    bool terminal_saved = false;
};

// Never destroyed: the reading thread may still wait on it when the program ends, and a
// condition variable must not be destroyed under a waiter.
Reader& reader = *new Reader;

bool read_one(std::string& line, const std::string& prompt) {
    if (reader.editing) {
        char* text = readline(prompt.c_str());
        if (text == nullptr) return false;
        line = text;
        if (!line.empty()) add_history(text);
        std::free(text);
        return true;
    }
    std::fputs(prompt.c_str(), stdout);
    std::fflush(stdout);
    if (!std::getline(std::cin, line)) return false;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // Without a terminal nothing echoes the command: show it after the prompt, so the output
    // reads as the session did.
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
    return true;
}

void reading_thread() {
    // Signals go to the thread that runs the machine.
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, nullptr);
    for (;;) {
        std::string prompt;
        {
            std::unique_lock<std::mutex> hold(reader.lock);
            reader.changed.wait(hold, [] { return reader.requested; });
            prompt = reader.prompt;
        }
        std::string line;
        const bool got = read_one(line, prompt);
        {
            std::lock_guard<std::mutex> hold(reader.lock);
            reader.requested = false;
            reader.ready = true;
            reader.ended = !got;
            reader.line = std::move(line);
        }
        reader.changed.notify_all();
        if (!got) return;
    }
}

}  // namespace

void line_reader_start(bool editing) {
    if (reader.started) return;
    reader.started = true;
    reader.editing = editing && isatty(STDIN_FILENO) && isatty(STDOUT_FILENO);
    if (reader.editing) {
        reader.terminal_saved = tcgetattr(STDIN_FILENO, &reader.saved_terminal) == 0;
        rl_catch_signals = 0;  // Ctrl+C is the session's: it breaks into the running machine
        using_history();
    }
    std::thread(reading_thread).detach();
}

void line_reader_request(const char* prompt) {
    {
        std::lock_guard<std::mutex> hold(reader.lock);
        if (reader.requested || reader.ready || reader.ended) return;
        reader.prompt = prompt;
        reader.requested = true;
    }
    reader.changed.notify_all();
}

LineStatus line_reader_wait(std::string& line, int timeout_ms) {
    std::unique_lock<std::mutex> hold(reader.lock);
    if (!reader.changed.wait_for(hold, std::chrono::milliseconds(timeout_ms),
                                 [] { return reader.ready || (reader.ended && !reader.requested); }))
        return LineStatus::kWaiting;
    if (reader.ended) {
        reader.ready = false;
        return LineStatus::kEnd;
    }
    reader.ready = false;
    line = std::move(reader.line);
    return LineStatus::kLine;
}

bool line_reader_editing() { return reader.editing; }

void line_reader_stop() {
    if (reader.terminal_saved) tcsetattr(STDIN_FILENO, TCSANOW, &reader.saved_terminal);
}
