// history_test.cpp: the history the monitor reads back from the flow record is what ran.
//
// The demo system runs twice with the same keys: once with a pass hook that writes down the
// address of every pass (all of them slow passes), once as the monitor runs it fast (the stop
// map, the stopping entries in the threaded stretches, slices of many sizes, a few addresses
// handed over to a hook that declines). The second run must be the same machine, and at every
// slice's end `history` must give the last addresses of the first, pass for pass: through the
// trace's slow passes, interrupts, key reads, HALT, prefixed instructions and redraws; and
// the marks the session leaves at its stops change none of it.
//
// Then a table of sessions that change the machine at the prompt (set PC=, set [ADDR]=): the
// history shows what ran, and says so where the code it would rebuild it from has changed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

#include "cpu/cpu.h"
#include "frame/machine.h"
#include "monitor/monitor.h"
#include "monitor/session_fixture.h"
#include "support/recording_platform.h"
#include "testkit/demo_machine.h"
#include "trace/trace.h"

namespace {

constexpr uint64_t kDemoPasses = 3000000;

std::vector<uint16_t> ran;  // the address of each pass, by pass number

bool write_down(uint16_t pc) {
    // A key read is no pass: the pass it was asked for runs the instruction after the call,
    // and is asked about again.
    if (ran.size() > emu.frame.pass_count) ran.resize(emu.frame.pass_count);
    ran.push_back(pc);
    return false;
}

bool decline(uint16_t) { return false; }

class MonitorHistory : public ::testing::Test {
protected:
    void SetUp() override {
        platform = &rec;
        log_path = ::testing::TempDir() + "korvalt_history_" + std::to_string(getpid()) + ".log";
    }
    void TearDown() override {
        monitor_hook = nullptr;
        monitor_stops = nullptr;
        trace_close();
        platform = nullptr;
        std::remove(log_path.c_str());
    }

    void start_demo() {
        rec = RecordingPlatform{};
        rec.wait_script = kDemoTourKeys;
        ASSERT_TRUE(start_demo_machine(log_path));
        monitor_reset();
        monitor.symbols = {};
    }

    // One slice and what ends it; false once the run is over.
    static bool slice(uint64_t until) {
        const SliceResult s = run_slice({until < kDemoPasses ? until : kDemoPasses});
        if (s.end == SliceEnd::kKeyWait) machine_key(platform->wait_key(emu.frame.pass_count));
        return s.end != SliceEnd::kStopped && emu.frame.pass_count < kDemoPasses;
    }

    RecordingPlatform rec;
    std::string log_path;
};

TEST_F(MonitorHistory, IsWhatRanPassForPass) {
    ran.clear();
    start_demo();
    monitor_hook = write_down;
    while (slice(kDemoPasses)) {
    }
    monitor_hook = nullptr;
    const RegisterFile written_down = emu.cpu;
    const uint64_t passes = emu.frame.pass_count;
    ran.resize(passes);
    ASSERT_GT(passes, 2 * uint64_t(kRefreshPasses));
    ASSERT_GT(emu.trace.traced_count, 100u) << "the run has slow passes of the trace";
    ASSERT_GT(std::count(ran.begin(), ran.end(), 0x0038), 100) << "and interrupts";
    trace_close();

    start_demo();
    static uint8_t stops[0x10000];
    std::memset(stops, 0, sizeof stops);
    // Stops the hook declines, each at an address that ran once in a row (not a HALT, which
    // the chain is to run).
    uint64_t halts = 0;
    for (uint64_t pass = 1; pass < passes; ++pass) halts += ran[pass] == ran[pass - 1];
    ASSERT_GT(halts, 1000u) << "and HALTs waiting for them";
    for (uint64_t pass = 5000; pass + 1 < passes; pass += 100003)
        if (ran[pass] != ran[pass + 1]) stops[ran[pass]] = 1;
    monitor_hook = decline;
    monitor_stops = stops;
    // Slices of 1 to 1024 passes, so that every pass is in some slice's history, and now and
    // then a long one, whose stretches run to the events.
    uint64_t size = 1;
    int slices = 0;
    while (slice(emu.frame.pass_count + (++slices % 64 == 0 ? 60000 : size))) {
        size = size * 7 % 1021 + 1;
        if (slices % 3 == 0) history_seal();  // as the session does at each stop
        const uint64_t done = emu.frame.pass_count;
        std::string shown;
        show_history(kHistorySize, shown);
        uint64_t pass = done > kHistorySize ? done - kHistorySize : 0;
        for (std::size_t at = 0; at < shown.size(); at += 5, ++pass) {
            char line[8];
            std::snprintf(line, sizeof line, "%04x\n", ran[pass]);
            ASSERT_EQ(shown.substr(at, 5), line) << "pass " << pass << ", seen after pass " << done;
        }
        ASSERT_EQ(pass, done) << "the history ends at the last pass run";
    }
    EXPECT_EQ(emu.frame.pass_count, passes);
    EXPECT_EQ(emu.cpu.PC, written_down.PC);
    EXPECT_EQ(emu.cpu.SP, written_down.SP);
    EXPECT_EQ(emu.cpu.AF, written_down.AF);
    EXPECT_EQ(emu.cpu.HL, written_down.HL);
    EXPECT_EQ(rec.waited, kDemoTourKeys.size()) << "every key read, as in the first run";
}

// Changed at the prompt, then shown: what ran is what `history` gives, and where the code of a
// run has changed since it ran, it says so instead of rebuilding the run from the new code.
TEST_F(MonitorSession, HistoryAfterChangesAtThePrompt) {
    struct Case {
        const char* what;
        std::vector<std::string> lines;  // before `history`
        const char* history;
    };
    const Case cases[] = {
        {"set PC= at a breakpoint: the new PC runs, the old one never did",
         {"b 30", "c", "set PC=10", "s"}, "0000\n0010\n"},
        {"set PC= after a step", {"s", "set PC=10", "s"}, "0000\n0010\n"},
        {"set PC= before the first instruction", {"set PC=10", "s", "s"}, "0010\n0011\n"},
        {"the code, unchanged, is rebuilt", {"until 38"}, "0000\n0030\n0033\n0036\n"},
        {"the newest run's code changed after it ran: its start alone is sure",
         {"until 38", "set [33]=0 0"},
         "0000\n0030\n....  2 more, where the code has changed since it ran\n"},
        {"the same, with a newer run after it", {"until 38", "s", "set [33]=0 0"},
         "0000\n0030\n....  2 more, where the code has changed since it ran\n0038\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        start({0xC3, 0x30, 0x00});  // 0000 jp 0030h; NOPs elsewhere
        for (const auto& [at, byte] : std::initializer_list<std::pair<uint16_t, uint8_t>>{
                 {0x30, 0x21}, {0x31, 0x34}, {0x32, 0x12},  // 0030 ld hl,1234h
                 {0x33, 0x01}, {0x34, 0x78}, {0x35, 0x56},  // 0033 ld bc,5678h
                 {0x36, 0x3E}, {0x37, 0x00},                // 0036 ld a,00h; a NOP at 0038
             })
            mem_write_byte(at, byte);
        std::vector<std::string> lines = c.lines;
        lines.push_back("history 6");
        const std::string out = session(lines);
        EXPECT_EQ(printed_by(out, "history 6"), c.history) << out;
        trace_close();
    }
}

}  // namespace
