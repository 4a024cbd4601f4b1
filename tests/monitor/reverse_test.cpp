// reverse_test.cpp: the reverse commands in the session, on small programs in RAM: where each
// lands, what it says, and that the machine there is the one a fresh run has at that pass.
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "session_fixture.h"
#include "monitor/reverse.h"
#include "support/drive.h"
#include "support/state_digest.h"
#include "testkit/demo_machine.h"

namespace {

// Writes of every kind, then a loop that counts (2000) and halts for the clock's interrupts.
//   0000 ld sp,8000      0003 ld a,11         0005 ld (2000),a       0008 ld bc,1234
//   000b push bc         000c pop bc          000d call 0030        0010 ld hl,2000
//   0013 ld de,2010      0016 ld bc,0004      0019 ldir             001b jp 0040
//   0030 ret
//   0038 ld a,01         003a out (b4),a      003c ei               003d ret        (interrupt)
//   0040 ld a,01         0042 out (b5),a      0044 ld a,03          0046 out (b1),a
//   0048 im 1            004a ei              004b ld hl,2000       004e inc (hl)
//   004f halt            0050 jr 004e
const std::initializer_list<uint8_t> kWriters = {
    0x31, 0x00, 0x80, 0x3E, 0x11, 0x32, 0x00, 0x20, 0x01, 0x34, 0x12, 0xC5, 0xC1, 0xCD, 0x30, 0x00,
    0x21, 0x00, 0x20, 0x11, 0x10, 0x20, 0x01, 0x04, 0x00, 0xED, 0xB0, 0xC3, 0x40, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0xC9, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x3E, 0x01, 0xD3, 0xB4, 0xFB, 0xC9, 0x00, 0x00,
    0x3E, 0x01, 0xD3, 0xB4, 0xD3, 0xB5, 0x3E, 0x03, 0xD3, 0xB1, 0xED, 0x56, 0xFB, 0x21, 0x00, 0x20,
    0x34, 0x76, 0x18, 0xFC,
};

class Reverse : public MonitorSession {
protected:
    // The digest of the machine a fresh run of the program has at pass `pass`.
    uint64_t fresh_digest(uint64_t pass) {
        start(kWriters);
        while (emu.frame.pass_count < pass) {
            const SliceResult s = run_slice({pass});
            if (s.end != SliceEnd::kPassLimit) break;
        }
        return state_digest();
    }
    uint64_t digest_at_stop = 0;
};

// Each command's line, from a session that first ran to `until 0040` (the writes all done).
struct Landing {
    const char* name;
    std::vector<std::string> lines;  // after "until 0040"
    const char* says;                // in what the last line printed
    uint64_t pass;                   // where the machine then stands
};

TEST_F(Reverse, EachCommandLandsWhereItSaysAndTheMachineIsAFreshRunsThere) {
    // Passes: 0 ld sp, 1 ld a, 2 ld (2000),a, 3 ld bc, 4 push, 5 pop, 6 call, 7 ret,
    // 8 ld hl, 9 ld de, 10 ld bc, 11 ldir, 12 jp, 13 at 0040.
    const Landing cases[] = {
        {"one back", {"rs"}, "reverse-step: 001b", 12},
        {"several back", {"rs #5"}, "reverse-step: 0010", 8},
        {"an empty line steps back again", {"rs 3", ""}, "reverse-step: 0030", 7},
        {"goto", {"goto 4"}, "pass 4: 000b", 4},
        {"back over a call as one", {"rs #5", "rn"}, "reverse-next: 000d\tcall", 6},
        {"back one where no call returned", {"rs #2", "rn"}, "reverse-next: 0016\tld\tbc", 10},
        {"back out of the routine", {"rs #6", "reverse-finish"}, "reverse-finish: 000d\tcall", 6},
        {"goto forward again", {"goto 2", "goto 11"}, "pass 11: 0019", 11},
        {"last write by LD", {"last-write 2000"}, "0005\tld\t(2000h),a", 2},
        {"last write by LDIR", {"last-write 2010"}, "0019\tldir", 11},
        {"last write by CALL over PUSH", {"last-write 7ffe 2"}, "000d\tcall\t0030h", 6},
        {"last write of a range by PUSH", {"rs #8", "last-write 7ffe"}, "000b\tpush\tbc", 4},
        {"reverse-continue to a breakpoint", {"b 000b", "rc"}, "breakpoint 1: 000b", 4},
        {"reverse-continue to a conditional breakpoint",
         {"b 0013 if B == 12", "b 0016", "rc", "reverse-continue"}, "breakpoint 1: 0013", 9},
        {"reverse-continue to a write", {"watch 2000", "rc"}, "watch 1: 0005\tld\t(2000h),a", 3},
        {"reverse-continue to a read", {"watch 2002 1 r", "rc"}, "watch 1: 0019\tldir", 12},
    };
    for (const Landing& c : cases) {
        SCOPED_TRACE(c.name);
        start(kWriters);
        std::vector<std::string> lines = {"until 0040"};
        lines.insert(lines.end(), c.lines.begin(), c.lines.end());
        lines.push_back("info time");
        const std::string out = session(lines);
        const std::string last = printed_by(out, c.lines.back());
        EXPECT_NE(last.find(c.says), std::string::npos) << out;
        EXPECT_NE(printed_by(out, "info time").find("pass " + std::to_string(c.pass)), std::string::npos)
            << out;
        const uint64_t digest = state_digest();
        EXPECT_EQ(digest, fresh_digest(c.pass));
    }
}

TEST_F(Reverse, LastWriteNamesWhatWasWrittenOverWhatAndAnInterruptsPush) {
    start(kWriters);
    const std::string out = session({"until 0040", "last-write 2010", "goto 2", "last-write 2000",
                                     "c", "last-write 2000", "last-write 7ffe 2"});
    EXPECT_NE(printed_by(out, "last-write 2010").find("last-write: wrote 11 over 00 at 2010 in pass 11: 0019\tldir"), std::string::npos) << out;
    // Before the LD the byte was never written.
    EXPECT_NE(printed_by(out, "last-write 2000").find("not changed in the range held"), std::string::npos) << out;
    // The run went on to its end (the pass limit): the count at 2000, and the interrupt's push
    // of the HALT's next address.
    const std::size_t after_c = out.find("korvalt> c\n");
    ASSERT_NE(after_c, std::string::npos);
    const std::string later = out.substr(after_c);
    EXPECT_NE(printed_by(later, "last-write 2000").find("0050\tinc\t(hl)"), std::string::npos) << later;
    // Every interrupt pushes the same address; the first changed what the CALL had left there.
    EXPECT_NE(printed_by(later, "last-write 7ffe 2").find("last-write: the interrupt after this instruction wrote 52 over 10 at 7ffe in pass "),
              std::string::npos) << later;
    EXPECT_NE(printed_by(later, "last-write 7ffe 2").find(": 0051\thalt"), std::string::npos) << later;
}

TEST_F(Reverse, ErrorsSayWhyAndNothingMoves) {
    start(kWriters);
    const std::string out = session({"until 0010", "rs #20", "goto 99", "goto x", "rc", "reverse-finish",
                                     "last-write 0100 2 3", "last-write ffff 2", "info time"});
    EXPECT_NE(printed_by(out, "rs #20").find("before the range held"), std::string::npos) << out;
    EXPECT_NE(printed_by(out, "goto 99").find("has not been reached (the newest is 8)"), std::string::npos) << out;
    EXPECT_NE(printed_by(out, "goto x").find("not a pass number"), std::string::npos) << out;
    EXPECT_NE(printed_by(out, "rc").find("no breakpoints or watchpoints"), std::string::npos) << out;
    EXPECT_NE(printed_by(out, "reverse-finish").find("no call is known to have entered the code here"),
              std::string::npos) << out;
    EXPECT_NE(printed_by(out, "last-write 0100 2 3").find("usage: last-write ADDR [LEN]"), std::string::npos) << out;
    EXPECT_NE(printed_by(out, "last-write ffff 2").find("go past"), std::string::npos) << out;
    EXPECT_NE(printed_by(out, "info time").find("pass 8;"), std::string::npos) << out;
}

// ---------------------------------------------------------------- on the demo
namespace demo {

struct Ends {
    std::string log;
    std::vector<uint8_t> pixels;
    std::vector<std::string> speaker;
    std::vector<uint64_t> speaker_passes;
    std::size_t keys_taken;
};

}  // namespace demo

class ReverseOnTheDemo : public Reverse {
protected:
    void start_demo(const std::vector<int>& keys) {
        rec = ThinkingPlatform{};
        rec.wait_script = keys;
        platform = &rec;
        ASSERT_TRUE(start_demo_machine(log_path));
        monitor_reset();
        monitor.symbols = {};
    }
    demo::Ends ends() {
        machine_finish();
        trace_flush();
        std::ifstream in(log_path, std::ios::binary);
        std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        return {log, rec.pixels, rec.speaker, rec.speaker_passes, rec.waited};
    }
};

struct DemoCase {
    const char* name;
    std::vector<int> keys;
    std::vector<std::string> lines;  // the session up to the reverse command, which is last
    const char* says;
};

const std::vector<int> kSieve = {0, 0x3D};
const std::vector<int> kBeep = {0, 0x3C};

TEST_F(ReverseOnTheDemo, WhereverItGoesBackTheMachineIsAFreshRunsAndTheRunEndsAsOneThatNeverDid) {
    const DemoCase cases[] = {
        {"the tour of keys, traced, back by goto", kDemoTourKeys,
         {"until c567", "c", "c", "until c8ef", "goto 20000"}, "pass 20000"},
        {"the sieve with clock and interrupts, back by steps", repeated({}, kSieve, 2),
         {"until c8ef", "c", "b c8f7", "c", "c", "delete", "rs #12345"}, "reverse-step"},
        {"the sieve, back to a breakpoint's last hit", repeated({}, kSieve, 2),
         {"b c8f7", "c", "c", "c", "delete", "until c912", "b c8f7", "reverse-continue"}, "breakpoint"},
        {"a beep, back to the last write of the clock's ticks", repeated({}, kBeep, 2),
         {"until c8ef", "until c567", "s #200", "last-write 6008"}, "last-write"},
        {"the tour, back out of a routine", kDemoTourKeys,
         {"until c567", "until c047", "s #3", "reverse-finish"}, "reverse-finish: "},
        {"the sieve, back over a call that returned", repeated({}, kSieve, 2),
         {"until c8ef", "until c047", "finish", "rn"}, "\tcall\t"},
        {"key waits typed by a script, back one", {'a', 'b', 0x0D, 'c', 0, 0x41, 'd', 0, 0x42, 'e'},
         {"until c567", "c", "c", "c", "rs"}, "reverse-step"},
    };
    for (const DemoCase& c : cases) {
        SCOPED_TRACE(c.name);
        start_demo(c.keys);
        std::vector<std::string> lines = c.lines;
        lines.insert(lines.end(), {"info time", "delete", "c"});
        uint64_t landed = 0;
        uint64_t digest = 0;
        // The moment after the reverse command, as the session stands there.
        std::size_t next = 0;
        SessionOptions options;
        options.max_passes = 20'000'000;
        options.rewind.keyframe_passes = 5'000;  // many keyframes on the way back
        options.read_line = [&](std::string& line) {
            if (next == c.lines.size()) {
                landed = emu.frame.pass_count;
                digest = state_digest();
            }
            if (next == lines.size()) return false;
            line = lines[next++];
            return true;
        };
        ::testing::internal::CaptureStdout();
        monitor_session(options);
        const std::string out = ::testing::internal::GetCapturedStdout();
        EXPECT_NE(printed_by(out, c.lines.back()).find(c.says), std::string::npos) << out;
        EXPECT_NE(out.find("the run ended: End"), std::string::npos) << out;
        EXPECT_EQ(printed_by(out, "info time").find(", 1 keyframes"), std::string::npos) << out;
        const demo::Ends went_back = ends();

        start_demo(c.keys);
        drive(landed);
        EXPECT_EQ(emu.frame.pass_count, landed);
        EXPECT_EQ(state_digest(), digest) << "at pass " << landed;
        drive(options.max_passes);
        const demo::Ends straight = ends();
        EXPECT_TRUE(went_back.log == straight.log) << went_back.log.size() << " and " << straight.log.size();
        EXPECT_TRUE(went_back.pixels == straight.pixels);
        EXPECT_EQ(went_back.speaker, straight.speaker);
        EXPECT_EQ(went_back.speaker_passes, straight.speaker_passes);
        EXPECT_EQ(went_back.keys_taken, straight.keys_taken);
    }
}

}  // namespace

namespace {

// Ctrl+C while a reverse command looks back gives the look up; the machine stays.
TEST_F(Reverse, AnInterruptedLookBackLeavesTheMachineWhereItStood) {
    start(kWriters);
    timeline_start({kDefaultRewindBytes, 4});  // a stretch of four passes: several looks
    while (emu.frame.pass_count < 13) run_slice({13});
    const uint64_t digest = state_digest();
    std::string out;
    monitor_command("watch 9000", out);
    reverse_interrupted = [] { return true; };
    std::string why;
    EXPECT_EQ(reverse_continue(why), "reverse-continue: interrupted; the machine stays at pass 13");
    EXPECT_EQ(last_write(0x2000, 1, why), "last-write: interrupted; the machine stays at pass 13");
    reverse_interrupted = nullptr;
    EXPECT_EQ(emu.frame.pass_count, 13u);
    EXPECT_EQ(state_digest(), digest);
    EXPECT_EQ(last_write(0x2000, 1, why), "");
    EXPECT_EQ(emu.frame.pass_count, 2u);
    timeline_stop();
}

}  // namespace
