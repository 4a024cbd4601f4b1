// line_reader.cpp: libedit on a terminal, getline elsewhere, on a reading thread.
#include "monitor/line_reader.h"

#include <histedit.h>
#include <pthread.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <thread>
#include <vector>

#include "monitor/monitor.h"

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

// ---------------------------------------------------------------- line editing
// The editor and its history, used by the reading thread alone once started.
EditLine* editor = nullptr;
History* recalled = nullptr;
std::string shown_prompt;
bool line_cancelled = false;

const char* editor_prompt(EditLine*) { return shown_prompt.c_str(); }

// Ctrl+C at the prompt, as in a shell: the line stays on the screen with ^C after it, and a
// new prompt comes up empty below it. The terminal's interrupt character is switched off
// while a line is edited (and only then), so that Ctrl+C comes here as a key; while the
// machine runs it is the signal that breaks in.
unsigned char cancel_line(EditLine* el, int) {
    const LineInfo* line = el_line(el);
    el_cursor(el, static_cast<int>(line->lastchar - line->cursor));
    el_insertstr(el, "^C");
    line_cancelled = true;
    el_push(el, "\n");  // ends the line as Enter does: libedit moves below it
    return CC_REFRESH;
}

// Tab: the word before the cursor completed (monitor_complete): at once when one candidate
// fits, else as far as they all agree; when that adds nothing, they are listed below the line
// and the prompt comes again with the line as it was.
unsigned char complete_word(EditLine* el, int) {
    const LineInfo* info = el_line(el);
    const std::string typed(info->buffer, static_cast<std::size_t>(info->cursor - info->buffer));
    std::vector<std::string> candidates;
    const std::size_t start = monitor_complete(typed, candidates);
    if (candidates.empty()) return CC_REFRESH_BEEP;
    const std::string word = typed.substr(start);
    std::string common = candidates.front();
    for (const std::string& c : candidates) {
        std::size_t n = 0;
        while (n < common.size() && n < c.size() && common[n] == c[n]) ++n;
        common.resize(n);
    }
    if (candidates.size() == 1 && !common.ends_with('/')) common += ' ';
    if (candidates.size() == 1 || common.size() > word.size()) {
        el_deletestr(el, static_cast<int>(word.size()));
        el_insertstr(el, common.c_str());
        return CC_REFRESH;
    }
    constexpr std::size_t kListed = 200;  // more is of no use on a screen
    std::size_t width = 0;
    for (const std::string& c : candidates) width = std::max(width, c.size());
    const std::size_t columns = std::max<std::size_t>(1, 80 / (width + 2));
    std::string list = "\n";
    for (std::size_t i = 0; i < candidates.size() && i < kListed; ++i) {
        list += candidates[i];
        const bool last_of_row = (i + 1) % columns == 0 || i + 1 == candidates.size() || i + 1 == kListed;
        list += last_of_row ? std::string("\n") : std::string(width + 2 - candidates[i].size(), ' ');
    }
    if (candidates.size() > kListed)
        list += "... and " + std::to_string(candidates.size() - kListed) + " more\n";
    std::fputs(list.c_str(), stdout);
    std::fflush(stdout);
    return CC_REDISPLAY;
}

void editor_start() {
    editor = el_init("korvalt", stdin, stdout, stderr);
    recalled = history_init();
    HistEvent event;
    history(recalled, &event, H_SETSIZE, 1000);
    el_set(editor, EL_HIST, history, recalled);
    el_set(editor, EL_PROMPT, editor_prompt);
    el_set(editor, EL_EDITOR, "emacs");
    el_set(editor, EL_SIGNAL, 0);  // signals are the session's: Ctrl+C breaks in, others end
    el_set(editor, EL_SETTY, "-d", "-intr", nullptr);
    el_set(editor, EL_ADDFN, "korvalt-cancel-line", "clear the line, as Ctrl+C in a shell",
           cancel_line);
    el_set(editor, EL_BIND, "^C", "korvalt-cancel-line", nullptr);
    el_set(editor, EL_ADDFN, "korvalt-complete", "complete a command, symbol or file name",
           complete_word);
    el_set(editor, EL_BIND, "^I", "korvalt-complete", nullptr);
    // The keys a readline user expects beside emacs's own: search back, Home, End, Delete,
    // and a word left or right with Ctrl and the arrows.
    el_set(editor, EL_BIND, "^R", "em-inc-search-prev", nullptr);
    for (const char* home : {"\\e[1~", "\\e[7~", "\\e[H"})
        el_set(editor, EL_BIND, home, "ed-move-to-beg", nullptr);
    for (const char* end : {"\\e[4~", "\\e[8~", "\\e[F"})
        el_set(editor, EL_BIND, end, "ed-move-to-end", nullptr);
    el_set(editor, EL_BIND, "\\e[3~", "ed-delete-next-char", nullptr);
    el_set(editor, EL_BIND, "\\e[1;5C", "em-next-word", nullptr);
    el_set(editor, EL_BIND, "\\e[1;5D", "ed-prev-word", nullptr);
    el_source(editor, nullptr);  // the user's ~/.editrc, as every libedit program reads it
}

// One line from the editor; a line given up with Ctrl+C is no line, and the prompt comes
// again.
bool edit_one(std::string& line, const std::string& prompt) {
    shown_prompt = prompt;
    for (;;) {
        line_cancelled = false;
        int count = 0;
        const char* text = el_gets(editor, &count);
        if (text == nullptr || count <= 0) return false;
        if (line_cancelled) continue;
        line.assign(text, static_cast<std::size_t>(count));
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
        if (!line.empty()) {
            HistEvent event;
            history(recalled, &event, H_ENTER, line.c_str());
        }
        return true;
    }
}

bool read_one(std::string& line, const std::string& prompt) {
    if (reader.editing) return edit_one(line, prompt);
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
        editor_start();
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
