// loop_test.cpp: the execution loop: the two intercepts, what a pass counts, the periodic
// redraw, the pass bound, the trace hook's q, interrupts taken at the end of a pass, and the
// stack of a long run.
#include <cstddef>
#include <vector>

#include "cpu/run.h"
#include "frame_fixture.h"
#include "hardware/clock.h"
#include "support/stack_depth.h"

namespace {

uint16_t word_at(uint16_t address) { return mem_read_word(address); }

std::ptrdiff_t probed_depth() {
    EXPECT_TRUE(stack_depth.noted()) << "no NOP went through the probe";
    const std::ptrdiff_t depth = stack_depth.depth();
    stack_depth.clear();
    return depth;
}

}  // namespace

using LoopTest = FrameTest;

// One pass that executes an instruction, after the bytes at `at` (and whatever the first
// intercept makes of them). Each case says where PC is then and what was pushed.
TEST_F(LoopTest, InterceptsOnlyTheExactPatterns) {
    struct Case {
        const char* name;
        uint16_t at;
        std::vector<uint8_t> bytes;
        uint16_t pc_after;     // after the one executed instruction
        bool pushed;           // a return address was pushed
        uint16_t return_to;
        bool handed_over;      // the key was taken: A holds it
        bool captured;         // HL and B were recorded as the screen position
    };
    const Case cases[] = {
        // the hand-over, then the NOP after the call is the one executed instruction
        {"key-read call", 0x0100, {0xCD, 0xD2, 0xC4}, 0x0104, false, 0, true, false},
        {"CD D2 C5 is an ordinary call", 0x0100, {0xCD, 0xD2, 0xC5}, 0xC5D2, true, 0x0103, false, false},
        {"DD CD D2 C4: the prefixed call runs", 0x0100, {0xDD, 0xCD, 0xD2, 0xC4}, 0xC4D2, true, 0x0104, false, false},
        {"CD at 0xFFFF reads D2 C4 at 0x0000", 0xFFFF, {0xCD, 0xD2, 0xC4}, 0x0003, false, 0, true, false},
        {"call at 0xFFFD continues at 0x0000", 0xFFFD, {0xCD, 0xD2, 0xC4}, 0x0001, false, 0, true, false},
        {"E7 06 D4 records, then RST 20h runs", 0x0100, {0xE7, 0x06, 0xD4}, 0x0020, true, 0x0101, false, true},
        {"E7 06 D5 records nothing", 0x0100, {0xE7, 0x06, 0xD5}, 0x0020, true, 0x0101, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rec = RecordingPlatform{};
        rec.wait_script = {'k'};
        start();
        ram_everywhere();
        uint16_t address = c.at;
        for (uint8_t b : c.bytes) poke(address++, {b});
        emu.cpu.PC = c.at;
        emu.cpu.HL = 0x4321;
        emu.cpu.BC = 0x21EE;
        reg::a() = 0x5A;

        const RunResult result = run_loop(1);

        EXPECT_EQ(result.end, RunEnd::kMaxPasses);
        EXPECT_EQ(emu.cpu.PC, c.pc_after);
        if (c.pushed) {
            EXPECT_EQ(emu.cpu.SP, 0x7FFE);
            EXPECT_EQ(word_at(0x7FFE), c.return_to);
        } else {
            EXPECT_EQ(emu.cpu.SP, 0x8000) << "the hand-over pushes nothing";
            EXPECT_EQ(word_at(0x7FFE), 0) << "and writes nothing to the stack";
        }
        EXPECT_EQ(reg::a(), c.handed_over ? 'k' : 0x5A);
        EXPECT_EQ(rec.waited, c.handed_over ? 1u : 0u);
        EXPECT_EQ(emu.frame.captured_screen_base, c.captured ? 0x4321 : 0);
        EXPECT_EQ(emu.frame.captured_screen_bank, c.captured ? 0x21 : 0);
        // The hand-over's pass counts for nothing: exactly one pass was counted everywhere.
        EXPECT_EQ(emu.frame.pass_count, 1u);
        EXPECT_EQ(emu.frame.refresh_count, 2u);
        EXPECT_EQ(emu.hw.clock_step_count, 1u);
        trace_close();
    }
}

// A prefixed instruction, even a repeating block move, is one pass for every counter.
TEST_F(LoopTest, EveryInstructionIsOnePass) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        uint64_t passes;
        uint16_t pc_after;
    };
    const Case cases[] = {
        {"ld ix,1234h", {0xDD, 0x21, 0x34, 0x12}, 1, 0x0004},
        {"rlc b", {0xCB, 0x00}, 1, 0x0002},
        {"neg", {0xED, 0x44}, 1, 0x0002},
        {"rlc (ix+1)", {0xDD, 0xCB, 0x01, 0x06}, 1, 0x0004},
        {"ld hl; ld de; ld bc,16; ldir", {0x21, 0x00, 0xC0, 0x11, 0x00, 0xC1, 0x01, 0x10, 0x00, 0xED, 0xB0}, 4, 0x000B},
        {"an unsupported ED code", {0xED, 0x00}, 1, 0x0002},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        start();
        ram_everywhere();
        uint16_t address = 0;
        for (uint8_t b : c.bytes) poke(address++, {b});

        EXPECT_EQ(run_loop(c.passes).end, RunEnd::kMaxPasses);
        EXPECT_EQ(emu.cpu.PC, c.pc_after);
        EXPECT_EQ(emu.frame.pass_count, c.passes);
        EXPECT_EQ(emu.frame.refresh_count, c.passes + 1);
        EXPECT_EQ(emu.hw.clock_step_count, c.passes);
        EXPECT_EQ(emu_host.cpu.hl_ref, &emu.cpu.HL) << "the prefix is undone at the end of the pass";
        trace_close();
    }
}

// A ROM that only waits for keys sees no time pass: three hand-overs between three jumps
// count three passes, and the run ends at the fourth hand-over, when no key is left.
TEST_F(LoopTest, HandOversCountForNothing) {
    start();
    ram_everywhere();
    poke(0x0000, {0xCD, 0xD2, 0xC4,   // call 0c4d2h
                  0x18, 0xFB});       // jr back to the call
    rec.wait_script = {'a', 'b', 'c'};

    const RunResult result = run_loop();

    EXPECT_EQ(result.end, RunEnd::kEndKey);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(rec.waited, 3u);
    EXPECT_EQ(reg::a(), 'c');
    EXPECT_EQ(emu.cpu.PC, 0x0003) << "PC past the last call";
    EXPECT_EQ(emu.frame.pass_count, 3u);
    EXPECT_EQ(emu.frame.refresh_count, 4u);
    EXPECT_EQ(emu.hw.clock_step_count, 3u);
}

// The bound of --max-passes: the run ends after exactly that many executed instructions, with
// the clock counted for each of them (a tick every 1500).
TEST_F(LoopTest, PassBoundEndsTheRun) {
    start();
    ram_everywhere();
    poke(0x0000, {0x18, 0xFE});  // jr $

    const RunResult result = run_loop(4000);

    EXPECT_EQ(result.end, RunEnd::kMaxPasses);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(emu.frame.pass_count, 4000u);
    EXPECT_EQ(emu.hw.clock_counters[0], 2) << "two ticks of 1500 passes";
    EXPECT_EQ(emu.hw.clock_step_count, 1000u);
    EXPECT_EQ(emu.cpu.PC, 0x0000);
}

// The screen is redrawn before the instruction of every 100000th pass, and only then.
TEST_F(LoopTest, RedrawsEveryHundredThousandPasses) {
    start();
    ram_everywhere();
    poke_system_call_return();
    poke(0x0000, {0x21, 0x00, 0x00,   // ld hl,0
                  0x06, 0x21,         // ld b,21h: the map at RAM byte 0x4000
                  0xE7, 0x06, 0xD4,   // the screen-info call
                  0x18, 0xFE});       // jr $
    const int presents_at_start = rec.present_calls;

    run_loop(kRefreshPasses - 1);
    EXPECT_EQ(emu.frame.captured_screen_bank, 0x21);
    EXPECT_TRUE(rec.screen_areas.empty()) << "no redraw before the 100000th pass";
    EXPECT_EQ(rec.present_calls, presents_at_start);

    run_loop(kRefreshPasses);
    EXPECT_EQ(rec.screen_areas, std::vector<ScreenArea>{kMapArea}) << "the first redraw";
    EXPECT_EQ(pixels_showing(rec, kMapArea, 7), kMapPixels) << "covers every cell";
    EXPECT_EQ(rec.present_calls, presents_at_start + 1);
    EXPECT_EQ(emu.frame.refresh_count, 1u);

    run_loop(2 * kRefreshPasses - 1);
    EXPECT_EQ(rec.present_calls, presents_at_start + 1);
    run_loop(2 * kRefreshPasses);
    EXPECT_EQ(rec.present_calls, presents_at_start + 2);
    EXPECT_EQ(rec.screen_areas.size(), 1u) << "nothing changed: nothing drawn";
}

TEST_F(LoopTest, RedrawDrawsNothingBeforeTheScreenIsAnnounced) {
    start();
    ram_everywhere();
    poke(0x0000, {0x18, 0xFE});  // jr $
    run_loop(kRefreshPasses);
    EXPECT_EQ(rec.present_calls, 2) << "start-up and the redraw both present";
    EXPECT_TRUE(rec.screen_areas.empty());
}

// While tracing, the hook reads one waiting code per pass: q or Q ends the run before the
// pass's instruction, anything else is dropped. The log has one numbered line per hooked pass.
TEST_F(LoopTest, TraceHookEndsTheRunOnQ) {
    struct Case {
        const char* name;
        std::vector<int> polled;
        RunEnd end;
        uint64_t passes;  // executed instructions
    };
    const Case cases[] = {
        {"q at once", {'q'}, RunEnd::kQuitKey, 0},
        {"other code dropped, then Q", {'x', 'Q'}, RunEnd::kQuitKey, 1},
        {"0 then scan code 0x51 reads as Q", {0, 0x51}, RunEnd::kQuitKey, 1},
        {"no q: the bound ends it", {'a', 'b', 'c'}, RunEnd::kMaxPasses, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rec = RecordingPlatform{};
        rec.poll_script = c.polled;
        start();
        ram_everywhere();
        emu.trace.trace_on = true;

        const RunResult result = run_loop(5);

        EXPECT_EQ(result.end, c.end);
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(emu.frame.pass_count, c.passes);
        EXPECT_EQ(emu.cpu.PC, c.passes) << "NOPs from 0: the quitting pass fetched nothing";
        const auto hooked = static_cast<uint32_t>(c.end == RunEnd::kQuitKey ? c.passes + 1 : c.passes);
        EXPECT_EQ(emu.trace.traced_count, hooked);
        const std::string log = log_text();
        std::string want;
        char line[kTraceLineMax + 1];
        for (uint32_t n = 1; n <= hooked; ++n) {
            trace_instruction_line(static_cast<uint16_t>(n - 1), line);
            want += std::to_string(n) + " " + line + "\n";
        }
        EXPECT_EQ(log, want);
        trace_close();
    }
}

// Interrupts are taken at the end of the pass that raised the request. Accepting one clears
// both enables; one taken in HALT returns after the HALT. IM is not consulted. A request that
// meets IFF1 clear waits, and under DI with nothing to enable them again it waits for ever.
TEST_F(LoopTest, TimerInterruptAtTheEndOfAPass) {
    for (const bool enabled : {true, false}) {
        SCOPED_TRACE(enabled ? "ei" : "di");
        start();
        ram_everywhere();
        poke(0x0000, {0x3E, 0x07, 0xD3, 0xB4,   // acknowledge TCK, SEC, MIN
                      0x3E, 0x01, 0xD3, 0xB5,   // TCK may raise
                      0x3E, 0x03, 0xD3, 0xB1,   // timer gate and delivery gate open
                      0xED, 0x5E,               // im 2
                      uint8_t(enabled ? 0xFB : 0xF3),  // ei / di
                      0x76,                     // 000f: halt
                      0x18, 0xFE});             // jr $
        poke(0x0038, {0x18, 0xFE});

        // The first TCK comes with the second tick (the first is odd): at pass 3000.
        run_loop(2 * kPassesPerTick - 1);
        EXPECT_EQ(emu.cpu.PC, 0x000F) << "sitting in HALT";
        EXPECT_EQ(emu.cpu.IFF1, enabled ? 1 : 0);

        run_loop(2 * kPassesPerTick);
        EXPECT_EQ(emu.hw.timer_status & 0x01, 0x01) << "TCK raised";
        if (enabled) {
            EXPECT_EQ(emu.cpu.PC, 0x0038) << "mode 1's address whatever IM says";
            EXPECT_EQ(emu.cpu.SP, 0x7FFE);
            EXPECT_EQ(word_at(0x7FFE), 0x0010) << "returns after the HALT";
            EXPECT_EQ(emu.cpu.IFF1, 0);
            EXPECT_EQ(emu.cpu.IFF2, 0);
        } else {
            run_loop(4 * kPassesPerTick);
            EXPECT_EQ(emu.cpu.PC, 0x000F) << "never delivered";
            EXPECT_EQ(emu.cpu.SP, 0x8000);
        }
        trace_close();
    }
}

// A tick inside a DI stretch is not lost: its request stands until the service routine
// acknowledges it, and is delivered at the end of the EI's pass. The routine counts its
// entries at 0x9000 and acknowledges TCK; afterwards every even tick interrupts.
TEST_F(LoopTest, ATickInsideADiStretchIsDeliveredAfterEi) {
    start();
    ram_everywhere();
    poke(0x0000, {0x3E, 0x07, 0xD3, 0xB4,   // acknowledge the start flags
                  0x3E, 0x01, 0xD3, 0xB5,   // TCK may raise
                  0x3E, 0x03, 0xD3, 0xB1,   // timer and delivery gates open
                  0xF3,                     // di
                  0x01, 0xE8, 0x03,         // ld bc,1000: four passes a round, 4000 in all
                  0x0B, 0x78, 0xB1,         // 0010: dec bc; ld a,b; or c
                  0x20, 0xFB,               // jr nz,0010h
                  0xFB,                     // 0015: ei
                  0x18, 0xFE});             // 0016: jr $
    poke(0x0038, {0xF5,                     // push af
                  0x3A, 0x00, 0x90, 0x3C,   // ld a,(9000h); inc a
                  0x32, 0x00, 0x90,         // ld (9000h),a
                  0x3E, 0x01, 0xD3, 0xB4,   // acknowledge TCK
                  0xF1, 0xFB, 0xC9});       // pop af; ei; ret

    static constexpr uint16_t kEi = 0x0015;
    monitor_hook = [](uint16_t pc) { return pc == kEi; };
    const SliceResult at_ei = run_slice({});
    monitor_hook = nullptr;
    ASSERT_EQ(at_ei.end, SliceEnd::kBreak);
    EXPECT_GT(emu.frame.pass_count, 2 * kPassesPerTick) << "the first TCK fell inside the DI";
    EXPECT_EQ(emu.hw.timer_status & kTimerTck, kTimerTck);

    run_slice({emu.frame.pass_count + 1});  // the EI's pass
    EXPECT_EQ(emu.cpu.PC, 0x0038) << "delivered at the end of the EI's pass";
    EXPECT_EQ(word_at(emu.cpu.SP), 0x0016);

    // On to 44000 passes: the waiting request and the even ticks at 6000, 9000, ... 42000.
    EXPECT_EQ(run_loop(44000).end, RunEnd::kMaxPasses);
    EXPECT_EQ(mem_read_byte(0x9000), 14);
    EXPECT_EQ(emu.hw.timer_status, 0) << "every request acknowledged";
}

// The speaker record carries the pass of each change exactly, threaded stretches or not: the
// count of passes that ran before the OUT, for OUT (n),A and for the ED outputs alike.
TEST_F(LoopTest, SpeakerChangesCarryTheirExactPass) {
    start();
    ram_everywhere();
    poke(0x0000, {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // ten nops
                  0x3E, 0x84, 0xD3, 0xB0,   // ld a,84h; out (0b0h),a: tone, at pass 11
                  0x3E, 0x04, 0x0E, 0xB0,   // ld a,04h; ld c,0b0h
                  0xED, 0x79,               // out (c),a: silence, at pass 14
                  0x18, 0xFE});             // jr $
    EXPECT_EQ(run_loop(100).end, RunEnd::kMaxPasses);
    EXPECT_EQ(rec.speaker, (std::vector<std::string>{"tone 3200", "silence"}));
    EXPECT_EQ(rec.speaker_passes, (std::vector<uint64_t>{11, 14}));
}

// The machine notes its speaker's changes in a list of its own, which the loop gives to the
// platform: one slice of many times the list's room still gives it every change, in order,
// with its pass, and the last ones reach the platform before the run is over. OTIR writes the
// port 256 times in one pass, which the list must take whole however full it is.
TEST_F(LoopTest, EverySpeakerChangeReachesThePlatformWithItsPass) {
    struct Case {
        const char* name;
        std::initializer_list<uint8_t> program;
        uint64_t passes;
        std::size_t changes;
        uint64_t (*pass_of)(std::size_t change);
    };
    const Case cases[] = {
        {"an OUT at every other pass",
         {0x3E, 0x84, 0xD3, 0xB0,   // ld a,84h; out (0b0h),a: tone at passes 1, 6, 11, ...
          0x3E, 0x04, 0xD3, 0xB0,   // ld a,04h; out (0b0h),a: silence at passes 3, 8, 13, ...
          0x18, 0xF6},              // jr back to the start (bit 2 keeps the low area on RAM)
         3000, 1200, [](std::size_t i) { return uint64_t(i / 2 * 5 + (i % 2 ? 3 : 1)); }},
        {"OTIR with B = 0 to the control port",
         {0x21, 0x00, 0x01,         // ld hl,0100h: tone, silence, tone, ...
          0x01, 0xB0, 0x00,         // ld bc,00b0h: 256 rounds to port 0xB0
          0xED, 0xB3,               // otir: 256 changes at passes 2, 6, 10, ...
          0x18, 0xF6},              // jr back to the start
         80, 20 * 256, [](std::size_t i) { return uint64_t(i / 256 * 4 + 2); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rec = RecordingPlatform{};
        start();
        ram_everywhere();
        poke(0x0000, c.program);
        for (uint16_t at = 0x0100; at < 0x0200; at += 2) poke(at, {0x84, 0x04});

        ASSERT_EQ(run_loop(c.passes).end, RunEnd::kMaxPasses);
        ASSERT_EQ(rec.speaker.size(), c.changes);
        ASSERT_EQ(rec.speaker_passes.size(), c.changes);
        std::size_t wrong = 0;
        for (std::size_t i = 0; i < c.changes; ++i) {
            const char* const want = i % 2 == 0 ? "tone 3200" : "silence";
            if (rec.speaker[i] != want || rec.speaker_passes[i] != c.pass_of(i)) {
                if (wrong++ == 0)
                    ADD_FAILURE() << "change " << i << ": " << rec.speaker[i] << " at "
                                  << rec.speaker_passes[i] << ", not " << want << " at "
                                  << c.pass_of(i);
            }
        }
        EXPECT_EQ(wrong, 0u);
        trace_close();
    }
}

// A slice that ends at the key hand-over has given its output to the platform before the
// front end waits for the key: a beep before a prompt is heard while the user thinks.
TEST_F(LoopTest, AKeyWaitFindsTheSlicesOutputGiven) {
    struct Watcher : RecordingPlatform {
        std::vector<std::string> heard;
        std::vector<ScreenArea> seen;
        int wait_key(uint64_t pass) override {
            if (heard.empty()) {
                heard = speaker;
                seen = screen_areas;
            }
            return RecordingPlatform::wait_key(pass);
        }
    } watcher;
    platform = &watcher;
    start();
    ram_everywhere();
    poke_system_call_return();
    poke(0x0000, {0x21, 0x00, 0x00,   // ld hl,0
                  0x06, 0x21,         // ld b,21h: the map at RAM byte 0x4000
                  0xE7, 0x06, 0xD4,   // the screen-info call
                  0x3E, 0x84, 0xD3, 0xB0,  // ld a,84h; out (0b0h),a: tone
                  0xCD, 0xD2, 0xC4,   // call 0c4d2h: the key hand-over
                  0x18, 0xFE});       // jr $
    EXPECT_EQ(run_loop(1000).end, RunEnd::kEndKey) << "no key comes";
    EXPECT_EQ(watcher.heard, std::vector<std::string>{"tone 3200"});
    EXPECT_EQ(watcher.seen, std::vector<ScreenArea>{kMapArea});
    platform = &rec;
}

// The map is read from the RAM only: a base near the end of RAM bank 1 continues at the start
// of the RAM. Here row 0 lies at RAM byte 0x7F00 and row 1 at RAM byte 0.
TEST_F(LoopTest, ScreenNearTheEndOfRamWraps) {
    start();
    ram_everywhere();
    poke_system_call_return();
    poke(0x0000, {0x21, 0x00, 0x3F,   // ld hl,3f00h
                  0x06, 0x21,         // ld b,21h: base RAM byte 0x7F00
                  0xE7, 0x06, 0xD4,   // the screen-info call
                  0xCD, 0xD2, 0xC4}); // the key-read call: the screen is drawn
    poke(0xFF00, {0x00, 0x11});       // row 0, cell 0: inverse blank, fully lit
    poke(0x0028, {0x00, 0x11});       // row 1, cell 20: RAM byte 0x0028, fully lit

    EXPECT_EQ(run_loop().end, RunEnd::kEndKey);

    for (int k = 0; k < 8; ++k)
        for (int p = 0; p < 6; ++p) {
            EXPECT_EQ(rec.pixel(p, 32 + k), 0) << "row 0 cell 0, pixel " << p << "," << k;
            EXPECT_EQ(rec.pixel(120 + p, 40 + k), 0) << "row 1 cell 20, pixel " << p << "," << k;
            EXPECT_EQ(rec.pixel(126 + p, 40 + k), 7) << "row 1 cell 21 is blank";
        }
}

// Ten million passes of a loop through the machine's loop, with the clock held so that its
// threaded stretches are as long as the host checks let them be (16384 passes): the stack goes
// no deeper than in one span of the processor's chain run on its own (cpu/run.h), whether or
// not the compiler made the chain's jumps tail calls.
TEST_F(LoopTest, ALongRunGoesNoDeeperThanASpan) {
    start();
    ram_everywhere();
    poke(0x0000, {0x00, 0x18, 0xFD});  // nop; jr back to it
    emu.hw.clock_hold = 1;

    chain_install(0x00, nop_depth_probe);
    ASSERT_EQ(static_cast<uint64_t>(kChainSpan), cpu_run(static_cast<uint64_t>(kChainSpan)));
    chain_restore();
    const std::ptrdiff_t one_span = probed_depth();

    emu.cpu.PC = 0x0000;
    chain_install(0x00, nop_depth_probe);  // the slice's own entries go in beside it
    EXPECT_EQ(run_loop(10'000'000).end, RunEnd::kMaxPasses);
    chain_restore();
    EXPECT_LE(probed_depth(), one_span + 512) << "the stack grew along the stretches";
}
