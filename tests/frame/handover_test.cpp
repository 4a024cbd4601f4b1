// handover_test.cpp: the key hand-over in place of the ROM's key-reading call: the key codes
// handed to the ROM, the control keys, the flags, the status line, and the trace around it.
#include <vector>

#include "frame_fixture.h"

namespace {

// F packed from the six flags.
uint8_t packed_flags() {
    flags_pack();
    return reg::f();
}

constexpr uint8_t kFlagS = 0x80, kFlagZ = 0x40, kFlagH = 0x10, kFlagPV = 0x04, kFlagN = 0x02,
                  kFlagC = 0x01;
constexpr uint8_t kSixFlags = kFlagS | kFlagZ | kFlagH | kFlagPV | kFlagN | kFlagC;

constexpr uint16_t kCall = 0x0200;  // where the intercepted CALL 0xC4D2 stands
constexpr int kKeep = -1;           // A keeps the value it had at the call

// What the platform showed at the moment the hand-over waited for its key.
class WaitWatcher : public RecordingPlatform {
public:
    std::string status_while_waiting;
    bool waited_once = false;
    std::vector<ScreenArea> areas_before_wait;
    long map_drawn_before_wait = -1;
    int presents_before_wait = -1;

    int wait_key(uint64_t pass) override {
        if (!waited_once) {
            waited_once = true;
            status_while_waiting = text_at(1, 10);
            areas_before_wait = screen_areas;
            map_drawn_before_wait = pixels_showing(*this, kMapArea, 7);
            presents_before_wait = present_calls;
        }
        return RecordingPlatform::wait_key(pass);
    }
};

}  // namespace

class HandoverTest : public FrameTest {
protected:
    // The machine as the loop leaves it on meeting the call: PC on the call's operand.
    void reach_call() {
        start();
        ram_everywhere();
        poke(kCall, {0xCD, 0xD2, 0xC4});
        emu.cpu.PC = kCall + 1;
    }

    // The hand-over as a front end drives it: started, then fed codes from the platform's wait
    // until it has its key. False when the run ended instead.
    static bool hand_over() {
        key_handover();
        for (;;) {
            const SliceResult slice = run_slice({emu.frame.pass_count});
            if (slice.end != SliceEnd::kKeyWait) return slice.end != SliceEnd::kStopped;
            machine_key(platform->wait_key(emu.frame.pass_count));
        }
    }
};

// Every key by the codes a PC keyboard gives: what A holds afterwards, whether tracing is on,
// and whether the run goes on.
TEST_F(HandoverTest, TranslatesKeys) {
    struct Case {
        const char* name;
        std::vector<int> codes;
        int a;                 // A afterwards, or kKeep
        bool trace_before;
        bool trace_after;
        bool goes_on = true;
    };
    const Case cases[] = {
        {"Tab", {0x09}, 0xE2, false, false},
        {"Enter", {0x0D}, 0xE1, false, false},
        {"Esc", {0x1B}, 0x1B, false, false},
        {"Backspace", {0x08}, 0x08, false, false},
        {"space", {0x20}, 0x20, false, false},
        {"q does not end the run here", {'q'}, 'q', false, false},
        {"Q", {'Q'}, 'Q', false, false},
        {"a code above 0x7F", {0xE9}, 0xE9, false, false},
        {"F1", {0, 0x3B}, 0xC8, false, false},
        {"F2", {0, 0x3C}, 0xB8, false, false},
        {"F3", {0, 0x3D}, 0xE6, false, false},
        {"F4", {0, 0x3E}, 0xE5, false, false},
        {"F5", {0, 0x3F}, 0xE7, false, false},
        {"F6", {0, 0x40}, 0x00, false, false},
        {"F7 switches tracing on", {0, 0x41}, 0x00, false, true},
        {"F8 switches tracing off", {0, 0x42}, 0x00, true, false},
        {"F7 while tracing", {0, 0x41}, 0x00, true, true},
        {"Up", {0, 0x48}, 0xFF, false, false},
        {"Left", {0, 0x4B}, 0xFC, false, false},
        {"Right", {0, 0x4D}, 0xFD, false, false},
        {"Down", {0, 0x50}, 0xFE, false, false},
        {"Ins", {0, 0x52}, 0xE0, false, false},
        {"Del", {0, 0x53}, 0xE3, false, false},
        {"F9", {0, 0x43}, kKeep, false, false},
        {"F10", {0, 0x44}, kKeep, false, false},
        {"Home", {0, 0x47}, kKeep, false, false},
        {"PgUp", {0, 0x49}, kKeep, false, false},
        {"PgDn", {0, 0x51}, kKeep, true, true},
        {"0x45, a gap in the table", {0, 0x45}, kKeep, false, false},
        {"scan code below the table", {0, 0x3A}, kKeep, false, false},
        {"scan code above the table", {0, 0x54}, kKeep, false, false},
        {"scan code 0", {0, 0x00}, kKeep, false, false},
        {"End ends the run; A is not touched", {0, 0x4F}, kKeep, false, false, false},
        {"no key can come: the run ends", {}, kKeep, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rec = RecordingPlatform{};
        rec.wait_script = c.codes;
        reach_call();
        emu.trace.trace_on = c.trace_before;
        reg::a() = 0x5A;
        const uint16_t sp = emu.cpu.SP;

        const bool goes_on = hand_over();

        EXPECT_EQ(goes_on, c.goes_on);
        EXPECT_EQ(reg::a(), c.a == kKeep ? 0x5A : c.a);
        EXPECT_EQ(emu.trace.trace_on, c.trace_after);
        EXPECT_EQ(rec.waited, c.codes.size()) << "an extended key is read as two codes";
        EXPECT_EQ(emu.cpu.PC, kCall + 3) << "PC past the call";
        EXPECT_EQ(emu.cpu.SP, sp) << "nothing pushed or popped";
        EXPECT_EQ(emu.frame.pass_count, 0u);
        trace_close();
    }
}

// The flags describe A as it was at the call, as after a logical instruction: S, Z and P/V
// from that value, H, N and C clear; never the key that arrives.
TEST_F(HandoverTest, FlagsDescribeTheOldA) {
    struct Case {
        const char* name;
        uint8_t a_before;
        std::vector<int> codes;
        uint8_t flags;  // S, Z, P/V expected (H, N, C always clear)
    };
    const Case cases[] = {
        {"A = 0: Z and even parity", 0x00, {'x'}, kFlagZ | kFlagPV},
        {"A = 0, F1 hands 0xC8: still Z", 0x00, {0, 0x3B}, kFlagZ | kFlagPV},
        {"A = 0x80: S, odd parity", 0x80, {0x0D}, kFlagS},
        {"A = 0x01: nothing", 0x01, {0x00, 0x48}, 0},
        {"A = 0x03: even parity", 0x03, {'x'}, kFlagPV},
        {"A = 0xFF, Up hands 0xFF", 0xFF, {0, 0x48}, kFlagS | kFlagPV},
        {"A = 0x7F, F9 keeps it", 0x7F, {0, 0x43}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rec = RecordingPlatform{};
        rec.wait_script = c.codes;
        reach_call();
        reg::f() = 0xFF;  // every flag set before the call
        flags_unpack();
        reg::a() = c.a_before;

        ASSERT_TRUE(hand_over());
        EXPECT_EQ(packed_flags() & kSixFlags, c.flags);
        trace_close();
    }
}

// Before the wait: the screen drawn from the captured position and shown, "Awaiting input..."
// on row 10. After it: "Busy" and fourteen spaces over it.
TEST_F(HandoverTest, DrawsTheScreenAndShowsTheStatusAroundTheWait) {
    WaitWatcher watcher;
    watcher.wait_script = {'k'};
    platform = &watcher;
    reach_call();
    emu.frame.captured_screen_base = 0x0000;
    emu.frame.captured_screen_bank = 0x21;

    ASSERT_TRUE(hand_over());

    EXPECT_EQ(watcher.status_while_waiting, "Awaiting input...");
    EXPECT_EQ(watcher.areas_before_wait, std::vector<ScreenArea>{kMapArea}) << "drawn before the wait";
    EXPECT_EQ(watcher.map_drawn_before_wait, kMapPixels) << "every cell of it";
    EXPECT_GT(watcher.presents_before_wait, 1) << "and made visible (start-up presented once)";
    ASSERT_EQ(watcher.texts.size(), 4u) << "title, help line, two status texts";
    EXPECT_EQ(watcher.texts[2].text, "Awaiting input...");
    EXPECT_EQ(watcher.texts[3].column, 1);
    EXPECT_EQ(watcher.texts[3].row, 10);
    EXPECT_EQ(watcher.texts[3].text, "Busy              ");
    EXPECT_EQ(watcher.texts[3].text.size(), 18u) << "covers the 17 characters of the prompt";
    platform = &rec;
}

// Tracing around the hand-over, through the loop: after F7 the first traced line is the
// instruction after the call; a call reached while tracing is logged twice with one number and
// then its system call line; after F8 nothing more is logged.
TEST_F(HandoverTest, TraceAroundTheHandover) {
    rec.wait_script = {0, 0x41, 0, 0x42};  // F7, then F8; then no key: the run ends
    start();
    ram_everywhere();
    poke(0x0000, {0xCD, 0xD2, 0xC4,   // call 0c4d2h: F7
                  0x00,               // nop: the first traced line
                  0xCD, 0xD2, 0xC4,   // call 0c4d2h: F8
                  0x00,               // nop
                  0xCD, 0xD2, 0xC4}); // call 0c4d2h: the run ends

    EXPECT_EQ(run_loop().end, RunEnd::kEndKey);

    char nop[kTraceLineMax + 1], call[kTraceLineMax + 1];
    trace_instruction_line(0x0003, nop);
    trace_instruction_line(0x0004, call);
    const std::string want = std::string("1 ") + nop + "\n" +
                             "2 " + call + "\n" +
                             "2 " + call + "\n" +
                             "Rst 20h\n";
    EXPECT_EQ(log_text(), want);
    EXPECT_EQ(emu.trace.traced_count, 2u);
    EXPECT_FALSE(emu.trace.trace_on);
}
