// session_test.cpp: the monitor's session runs the machine at the run's speed: continue, until,
// finish and next over a call take the host time their passes take at that speed, afresh after
// the prompt and after a key wait; step prints as fast as it can. Measured on a fake clock.
#include "monitor/session_fixture.h"

#include <algorithm>

namespace {

// A routine of 240002 passes, called twice with a key read between.
const std::initializer_list<uint8_t> kProgram = {
    0xCD, 0x10, 0x00,  // 0000 call 0010h
    0x00,              // 0003 nop
    0xCD, 0xD2, 0xC4,  // 0004 call 0c4d2h: the key read
    0xCD, 0x10, 0x00,  // 0007 call 0010h
    0x00,              // 000a nop
    0x18, 0xFE,        // 000b jr 000bh
    0x00, 0x00, 0x00, 0x00,
    0x01, 0x60, 0xEA,  // 0010 ld bc,0ea60h: 60000 rounds of four
    0x0B,              // 0013 dec bc
    0x78,              // 0014 ld a,b
    0xB1,              // 0015 or c
    0x20, 0xFB,        // 0016 jr nz,0013h
    0xC9,              // 0018 ret
};

TEST_F(MonitorSession, RunsGoAtTheRunsSpeedAndStepAsFastAsItCan) {
    struct Case {
        const char* what;
        double speed;                   // 0: max
        std::vector<std::string> lines;
        std::size_t timed;              // the line whose run is timed
        const char* stop;               // what it printed
        std::chrono::milliseconds at_key{0};  // the user's time at the key wait
    };
    const Case cases[] = {
        {"next over a call", 1, {"next"}, 0, "next: 0003\tnop\n"},
        {"until", 1, {"until 3"}, 0, "until: 0003\tnop\n"},
        {"continue to a breakpoint", 1, {"b 3", "c"}, 1, "breakpoint 1: 0003\tnop\n"},
        {"finish", 1, {"s", "finish"}, 1, "finish: 0003\tnop\n"},
        {"until with a watchpoint, one pass at a time", 1, {"watch 7000", "until 3"}, 1,
         "until: 0003\tnop\n"},
        {"twice the machine's speed", 2, {"until 3"}, 0, "until: 0003\tnop\n"},
        {"half of it", 0.5, {"next"}, 0, "next: 0003\tnop\n"},
        {"as fast as the host can", 0, {"until 3"}, 0, "until: 0003\tnop\n"},
        {"a key wait: the user's time there is not made up", 1, {"b 0xa", "c"}, 1,
         "breakpoint 1: 000a\tnop\n", std::chrono::milliseconds(200)},
    };
    // Five seconds at every prompt: a run that made them up would take no time.
    const auto think = std::chrono::milliseconds(5000);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        start(kProgram);
        rec.wait_script = {'k'};
        rec.think = c.at_key;
        const std::string out = session(c.lines, c.speed, think);
        EXPECT_EQ(printed_by(out, c.lines[c.timed]), c.stop);
        const uint64_t passes = passes_of_line(c.timed);
        EXPECT_GT(passes, 240000u);
        const double seconds = seconds_of_line(c.timed, think);
        const double machine = c.speed > 0 ? static_cast<double>(passes) / (kMachinePassesPerSecond * c.speed) : 0;
        const double away = std::chrono::duration<double>(c.at_key).count();
        // A run stops within the slice that reaches its end, before that slice's sleep.
        EXPECT_NEAR(seconds, machine + away, 0.011) << passes << " passes";
        EXPECT_EQ(rec.speed, c.speed) << "the window's tones follow the speed";
        trace_close();
    }
}

// next steps over what the processor runs as a call, and finish stops after what it runs as a
// return, prefixed or not.
TEST_F(MonitorSession, NextAndFinishKnowCallsAndReturnsBehindAPrefix) {
    struct Case {
        const char* what;
        std::initializer_list<uint8_t> program;
        std::vector<std::string> lines;
        const char* stop;  // what the last line printed
    };
    const Case cases[] = {
        {"next over a call behind DD",
         {0xDD, 0xCD, 0x10, 0x00,  // 0000 call 0010h behind DD
          0x00,                    // 0004 nop
          0x18, 0xFE,              // 0005 jr 0005h
          0, 0, 0, 0, 0, 0, 0, 0, 0,
          0xC9},                   // 0010 ret
         {"b 5", "next"}, "next: 0004\tnop\n"},
        {"finish after a return behind FD",
         {0xCD, 0x10, 0x00,        // 0000 call 0010h
          0x00,                    // 0003 nop
          0x18, 0xFE,              // 0004 jr 0004h
          0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
          0xFD, 0xC9},             // 0010 ret behind FD
         {"b 4", "s", "finish"}, "finish: 0003\tnop\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        start(c.program);
        const std::string out = session(c.lines);
        EXPECT_EQ(printed_by(out, c.lines.back()), c.stop) << out;
        trace_close();
    }
}

// A watchpoint's stop names the instruction that wrote or read, with the byte it wrote over the
// byte before, or the byte it read: for a store, a push, a block move, and the same address
// written again (its old byte the first write's, or what `set` put there at the prompt).
TEST_F(MonitorSession, WatchStopsNameTheWriterAndTheOldAndNewByte) {
    const std::initializer_list<uint8_t> program = {
        0x3E, 0x05,        // 0000 ld a,05h
        0x32, 0x00, 0x70,  // 0002 ld (7000h),a
        0x01, 0x34, 0x12,  // 0005 ld bc,1234h
        0xC5,              // 0008 push bc
        0x21, 0x00, 0x71,  // 0009 ld hl,7100h
        0x11, 0x02, 0x70,  // 000c ld de,7002h
        0x01, 0x04, 0x00,  // 000f ld bc,0004h
        0xED, 0xB0,        // 0012 ldir: 7100-7103 to 7002-7005
        0x3A, 0x04, 0x70,  // 0014 ld a,(7004h)
        0x32, 0x00, 0x70,  // 0017 ld (7000h),a
        0x3E, 0x21,        // 001a ld a,21h
        0xD3, 0xD1,        // 001c out (d1h),a: segment 1 shows the RAM of segment 2
        0x32, 0x00, 0x40,  // 001e ld (4000h),a
        0x18, 0xFE,        // 0021 jr 0021h
    };
    struct Case {
        const char* what;
        std::vector<std::string> lines;
        const char* stop;  // what the last line printed
    };
    const Case cases[] = {
        {"a store", {"watch 7000", "c"},
         "watch 1: 0002\tld\t(7000h),a wrote 05 over 11 at 7000: 0005\tld\tbc,1234h\n"},
        {"a push: its high byte", {"watch 7fff", "c"},
         "watch 1: 0008\tpush\tbc wrote 12 over bb at 7fff: 0009\tld\thl,7100h\n"},
        {"a push: its low byte first", {"watch 7ffe 2", "c"},
         "watch 1: 0008\tpush\tbc wrote 34 over aa at 7ffe: 0009\tld\thl,7100h\n"},
        {"a block move, inside its range", {"watch 7004", "c"},
         "watch 1: 0012\tldir wrote 43 over 99 at 7004: 0014\tld\ta,(7004h)\n"},
        {"a read", {"watch 7004 r", "c"},
         "watch 1: 0014\tld\ta,(7004h) read 43 at 7004: 0017\tld\t(7000h),a\n"},
        {"written again: over the first write's byte", {"watch 7000", "c", "c"},
         "watch 1: 0017\tld\t(7000h),a wrote 43 over 05 at 7000: 001a\tld\ta,21h\n"},
        {"written again after set at the prompt", {"watch 7000", "c", "set [7000]=77", "c"},
         "watch 1: 0017\tld\t(7000h),a wrote 43 over 77 at 7000: 001a\tld\ta,21h\n"},
        {"the first write passed over", {"watch 7000", "ignore 1 1", "c"},
         "watch 1: 0017\tld\t(7000h),a wrote 43 over 05 at 7000: 001a\tld\ta,21h\n"},
        {"a binding changed: the byte the address shows now", {"watch 4000", "c"},
         "watch 1: 001e\tld\t(4000h),a wrote 21 over 66 at 4000: 0021\tjr\t0021h\n"},
        {"a disabled watch stops nothing", {"watch 7000", "watch 7004", "disable 1", "c"},
         "watch 2: 0012\tldir wrote 43 over 99 at 7004: 0014\tld\ta,(7004h)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        start(program);
        for (const auto& [address, value] : {std::pair{0x7000, 0x11}, {0x7FFE, 0xAA}, {0x7FFF, 0xBB},
                                             {0x7100, 0x41}, {0x7101, 0x42}, {0x7102, 0x43},
                                             {0x7103, 0x44}, {0x7004, 0x99}, {0x8000, 0x66}})
            mem_write_byte(static_cast<uint16_t>(address), static_cast<uint8_t>(value));
        const std::string out = session(c.lines);
        const std::string& last = c.lines.back();
        // The last of the lines: after the others of the same text.
        const std::size_t at = out.rfind("korvalt> " + last + "\n");
        ASSERT_NE(at, std::string::npos) << out;
        EXPECT_EQ(printed_by(out.substr(at), last), c.stop) << out;
        trace_close();
    }
}

// A session given no way to start the machine again says so, and goes on where it was.
TEST_F(MonitorSession, RunWithoutAWayToStartAgain) {
    start(kProgram);
    const std::string out = session({"s", "run", "regs"});
    EXPECT_EQ(printed_by(out, "run"), "run: this session cannot start the machine again\n");
    EXPECT_NE(printed_by(out, "regs").find("PC=0010 "), std::string::npos) << out;
}

TEST_F(MonitorSession, StepPrintsAsFastAsItCan) {
    start(kProgram);
    const std::string out = session({"step #30000"}, 1);
    const std::string printed = printed_by(out, "step #30000");
    EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 30001) << "each step, then the stop";
    EXPECT_EQ(passes_of_line(0), 30000u);
    EXPECT_EQ(seconds_of_line(0, std::chrono::milliseconds(0)), 0.0);  // paced: 0.1 s
    EXPECT_EQ(session_clock::sleeps, 0);
}

}  // namespace
