// reverse_test.cpp: the reverse commands in the session, on small programs in RAM: where each
// lands, what it says, and that the machine there is the one a fresh run has at that pass.
#include <string>
#include <vector>

#include "session_fixture.h"
#include "support/state_digest.h"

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
        {"goto", {"goto 4"}, "pass 4: 000b", 4},
        {"goto forward again", {"goto 2", "goto 11"}, "pass 11: 0019", 11},
        {"last write by LD", {"last-write 2000"}, "0005\tld\t(2000h),a", 2},
        {"last write by LDIR", {"last-write 2012"}, "0019\tldir", 11},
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
    EXPECT_NE(printed_by(out, "last-write 2010").find("ldir wrote 11 over 00 at 2010"), std::string::npos) << out;
    // Before the LD the byte was never written.
    EXPECT_NE(printed_by(out, "last-write 2000").find("not written in the range held"), std::string::npos) << out;
    // The run went on to its end (the pass limit): the count at 2000, and the interrupt's push
    // of the HALT's next address.
    const std::size_t after_c = out.find("korvalt> c\n");
    ASSERT_NE(after_c, std::string::npos);
    const std::string later = out.substr(after_c);
    EXPECT_NE(printed_by(later, "last-write 2000").find("0050\tinc\t(hl)"), std::string::npos) << later;
    EXPECT_NE(printed_by(later, "last-write 7ffe 2").find("the interrupt after 0051\thalt wrote 52 over 52 at 7ffe"),
              std::string::npos) << later;
}

TEST_F(Reverse, ErrorsSayWhyAndNothingMoves) {
    start(kWriters);
    const std::string out = session({"until 0010", "rs #20", "goto 99", "goto x", "rc",
                                     "last-write 0100 2 3", "last-write ffff 2", "info time"});
    EXPECT_NE(printed_by(out, "rs #20").find("before the range held"), std::string::npos) << out;
    EXPECT_NE(printed_by(out, "goto 99").find("has not been reached (the newest is 8)"), std::string::npos) << out;
    EXPECT_NE(printed_by(out, "goto x").find("not a pass number"), std::string::npos) << out;
    EXPECT_NE(printed_by(out, "rc").find("no breakpoints or watchpoints"), std::string::npos) << out;
    EXPECT_NE(printed_by(out, "last-write 0100 2 3").find("usage: last-write ADDR [LEN]"), std::string::npos) << out;
    EXPECT_NE(printed_by(out, "last-write ffff 2").find("go past"), std::string::npos) << out;
    EXPECT_NE(printed_by(out, "info time").find("pass 8;"), std::string::npos) << out;
}

}  // namespace
