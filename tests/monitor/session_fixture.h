// session_fixture.h: the monitor's session in the test's own process, on a small program in
// RAM: its command lines handed over one by one, what it prints kept, and the host's time a
// fake clock that moves only when the session sleeps, or when the lines or keys say.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

#include <unistd.h>

#include "frame/machine.h"
#include "frame/pacer.h"
#include "memory/memory.h"
#include "monitor/monitor.h"
#include "monitor/session.h"
#include "support/recording_platform.h"
#include "testkit/blank_machine.h"
#include "testkit/flat_ram.h"
#include "trace/trace.h"

namespace session_clock {
inline HostClock::time_point now_value;
inline int sleeps = 0;
inline HostClock::time_point now() { return now_value; }
inline void sleep_until(HostClock::time_point t) {
    ++sleeps;
    if (t > now_value) now_value = t;
}
inline const HostTimer kTimer = {now, sleep_until};
}  // namespace session_clock

// When the session asked for each line, and where the machine stood then.
struct LineAsked {
    HostClock::time_point at;
    uint64_t pass;
};

// A platform whose user thinks for a while at every key wait.
class ThinkingPlatform : public RecordingPlatform {
public:
    std::chrono::milliseconds think{0};
    int wait_key(uint64_t pass) override {
        session_clock::now_value += think;
        return RecordingPlatform::wait_key(pass);
    }
};

class MonitorSession : public ::testing::Test {
protected:
    void SetUp() override {
        platform = &rec;
        log_path = ::testing::TempDir() + "korvalt_session_" + std::to_string(getpid()) + ".log";
        session_clock::now_value = HostClock::time_point{} + std::chrono::hours(1);
        session_clock::sleeps = 0;
    }
    void TearDown() override {
        trace_close();
        platform = nullptr;
        std::remove(log_path.c_str());
    }

    // Both images empty, RAM under every address with `program` at 0000, PC there and the
    // stack at 8000; no breakpoints, no symbols.
    void start(std::initializer_list<uint8_t> program) {
        ASSERT_TRUE(start_blank_machine(log_path));
        use_ram(kRamEverywhere);
        emu.cpu.SP = 0x8000;
        uint16_t at = 0;
        for (uint8_t b : program) mem_write_byte(at++, b);
        monitor_reset();
        monitor.symbols = {};
        asked.clear();
    }

    // The session at the prompt before the first instruction, on `lines` and then the end of
    // them; each line is handed over `think` after the session asked for it. What it printed.
    std::string session(const std::vector<std::string>& lines, double speed = 0,
                        std::chrono::milliseconds think = std::chrono::milliseconds(0)) {
        SessionOptions options;
        options.max_passes = 10000000;  // a run that misses its stop ends, and says so
        options.speed = speed;
        options.timer = &session_clock::kTimer;
        std::size_t next = 0;
        options.read_line = [&](std::string& line) {
            asked.push_back({session_clock::now_value, emu.frame.pass_count});
            session_clock::now_value += think;
            if (next == lines.size()) return false;
            line = lines[next++];
            return true;
        };
        ::testing::internal::CaptureStdout();
        monitor_session(options);
        return ::testing::internal::GetCapturedStdout();
    }

    // Host seconds from the handing over of line `n` to the session's asking for the next.
    double seconds_of_line(std::size_t n, std::chrono::milliseconds think) const {
        return std::chrono::duration<double>(asked.at(n + 1).at - asked.at(n).at - think).count();
    }
    uint64_t passes_of_line(std::size_t n) const { return asked.at(n + 1).pass - asked.at(n).pass; }

    ThinkingPlatform rec;
    std::string log_path;
    std::vector<LineAsked> asked;
};

// What a command printed: the text after its line in a session's output, up to the next prompt.
inline std::string printed_by(const std::string& output, const std::string& line) {
    const std::string echoed = "korvalt> " + line + "\n";
    const std::size_t at = output.find(echoed);
    if (at == std::string::npos) return "(no line '" + line + "' in: " + output + ")";
    const std::size_t from = at + echoed.size();
    return output.substr(from, output.find("korvalt> ", from) - from);
}
