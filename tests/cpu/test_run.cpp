// test_run.cpp: the threaded runner against single steps, its budget, the ways a chain ends
// early, stopping runs and their flow marks, installed entries, and the stack of a long chain.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "cpu/cpu.h"
#include "cpu_fixture.h"
#include "support/stack_depth.h"

namespace {

// Everything an instruction can change, after some instructions.
struct Outcome {
    CpuSnapshot registers;
    FlagSet flags;
    uint8_t current_opcode;
    std::vector<uint8_t> ram;
    HardwareState hw;
    uint8_t segment_bank[4];
};

Outcome outcome() {
    Outcome o{};
    o.registers = cpu_save();
    o.flags = emu.cpu.flags;
    o.current_opcode = emu.cpu.current_opcode;
    o.ram.assign(emu.mem.InternalRam, emu.mem.InternalRam + kInternalRamSize);
    o.hw = emu.hw;
    std::memcpy(o.segment_bank, emu.mem.binding.segment_bank, sizeof o.segment_bank);
    return o;
}

void expect_same(const Outcome& want, const Outcome& got) {
    EXPECT_EQ("", cpu_differences(want.registers, got.registers));
    EXPECT_EQ(0, std::memcmp(&want.flags, &got.flags, sizeof want.flags)) << "the six flags' values";
    EXPECT_EQ(want.current_opcode, got.current_opcode);
    EXPECT_TRUE(want.ram == got.ram) << "RAM differs";
    EXPECT_EQ(0, std::memcmp(&want.hw, &got.hw, sizeof want.hw)) << "hardware latches";
    EXPECT_EQ(0, std::memcmp(want.segment_bank, got.segment_bank, sizeof want.segment_bank));
    EXPECT_EQ("", references_fault());
}

// 32 KB of random bytes as the program, the stack in the middle of it. With `in_rom`, random
// bytes in the ROM at 0x8000-0xFFFF too (16 KB, twice), and the program starts there.
void random_machine(uint32_t seed, bool in_rom = false) {
    cpu_fixture_reset();
    std::mt19937 random(seed);
    for (uint32_t address = 0; address < (in_rom ? 0xC000u : 0x8000u); ++address)
        poke(static_cast<uint16_t>(address), static_cast<uint8_t>(random()));
    CpuSnapshot s = cpu_baseline();
    s.PC = static_cast<uint16_t>((random() & 0x7FFF) | (in_rom ? 0x8000 : 0));
    s.SP = 0x4000;
    cpu_load(s);
}

// Random code, every opcode and prefix chain it happens to contain, run once by cpu_step and
// once by cpu_run in stretches of random length: the same machine must come out, and each
// stretch must report every instruction it ran.
TEST(CpuRun, RandomCodeGivesWhatSingleStepsGive) {
    constexpr int kInstructions = 3000;
    for (uint32_t seed = 1; seed <= 48; ++seed) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        random_machine(seed);
        for (int i = 0; i < kInstructions; ++i) cpu_step();
        const Outcome stepped = outcome();

        random_machine(seed);
        std::mt19937 lengths(seed * 7919u);
        uint64_t ran = 0;
        while (ran < kInstructions) {
            const uint64_t stretch = std::min<uint64_t>(1 + lengths() % 700, kInstructions - ran);
            ASSERT_EQ(stretch, cpu_run(stretch)) << "no interrupt is requested: nothing ends early";
            ran += stretch;
        }
        expect_same(stepped, outcome());
    }
}

// A stopping run's installed entries, as the machine's loop has them: the outputs to the ports
// that bind memory are handed over (and ED, on every such port in C).
bool binds_memory(uint8_t port) { return port == 0xB0 || (port & 0xFC) == 0xD0; }

int64_t out_trap(uint32_t pc, int64_t left) {
    if (binds_memory(mem_read_byte(static_cast<uint16_t>(pc)))) return chain_hand_over(pc, left);
    return chain_stopping_entries[0xD3](pc, left);
}

int64_t ed_trap(uint32_t pc, int64_t left) {
    if (binds_memory(reg::c())) return chain_hand_over(pc, left);
    return chain_stopping_entries[0xED](pc, left);
}

// The stopping entries on the same code: the same machine, a stop before each instruction at
// an address of the map (a run's first instruction too), and marks that say where the pass
// after each jump, and after each prefixed instruction, ran and where the one before it was.
// Stops in RAM, which the code may write, and stops in ROM only, where only the entries of the
// opcodes there look at the map (found again before each run, the memory's binding may change).
TEST(CpuRun, StoppingRunsStopAtTheMapAndMarkTheFlow) {
    constexpr uint64_t kInstructions = 3000;
    static uint8_t map[0x10000];
    for (const bool in_rom : {false, true}) {
        int seeds_stopped = 0;
        for (uint32_t seed = 1; seed <= 48; ++seed) {
            SCOPED_TRACE(testing::Message() << "seed " << seed << (in_rom ? ", stops in ROM" : ""));
            random_machine(seed, in_rom);
            std::vector<uint16_t> at;  // where each instruction ran
            for (uint64_t i = 0; i <= kInstructions; ++i) {
                at.push_back(emu.cpu.PC);
                if (i < kInstructions) cpu_step();
            }
            const Outcome stepped = outcome();
            std::memset(map, 0, sizeof map);
            uint64_t candidates = 0;
            for (uint64_t i = 100; i < kInstructions; ++i)
                if ((!in_rom || at[i] >= 0x8000) && candidates++ % 97 == 0) map[at[i]] = 1;

            random_machine(seed, in_rom);
            chain_stops(map);
            chain_install(0xD3, out_trap);
            chain_install(0xED, ed_trap);
            flow_mark_count = 0;
            std::mt19937 lengths(seed * 7919u);
            uint64_t ran = 0;
            int stops = 0;
            while (ran < kInstructions) {
                const uint64_t stretch = std::min<uint64_t>(1 + lengths() % 700, kInstructions - ran);
                chain_stops_refresh();
                const uint64_t done = cpu_run(stretch, ran);
                ran += done;
                ASSERT_EQ(at[ran], emu.cpu.PC) << "after pass " << ran;
                if (done < stretch) {
                    const uint8_t op = mem_read_byte(emu.cpu.PC);
                    ASSERT_TRUE(map[emu.cpu.PC] != 0 || op == 0xD3 || op == 0xED)
                        << "a run ends early only at a stop or a hand-over";
                    stops += map[emu.cpu.PC] != 0;
                    cpu_step();  // the caller's way with the instruction
                    ++ran;
                }
            }
            chain_restore();
            expect_same(stepped, outcome());
            if (candidates != 0) {
                EXPECT_GT(stops, 0);
            }
            seeds_stopped += stops != 0;
            ASSERT_LE(flow_mark_count, kFlowMarks);
            EXPECT_GT(flow_mark_count, 0u);
            for (uint64_t i = 0; i < flow_mark_count; ++i) {
                const FlowMark& mark = flow_marks[i];
                ASSERT_GT(mark.pass, 0u);
                ASSERT_LE(mark.pass, kInstructions);
                EXPECT_EQ(at[mark.pass], mark.to) << "mark " << i;
                EXPECT_EQ(at[mark.pass - 1], mark.from) << "mark " << i;
            }
        }
        EXPECT_GT(seeds_stopped, 24) << (in_rom ? "stops in ROM" : "stops in RAM");
    }
}

// Bytes at 0x1000, run from there.
void program(const std::vector<uint8_t>& bytes) {
    uint16_t at = 0x1000;
    for (uint8_t b : bytes) poke(at++, b);
    emu.cpu.PC = 0x1000;
}

TEST_F(CpuTest, BudgetCountsInstructions) {
    struct Case {
        const char* why;
        std::vector<uint8_t> bytes;
        uint64_t budget;
        uint16_t pc_after;
    };
    const Case cases[] = {
        {"nothing runs on a budget of 0", {0x00, 0x00}, 0, 0x1000},
        {"one instruction, PC on the next", {0x3E, 0x12, 0x00}, 1, 0x1002},
        {"a prefixed instruction is one", {0xDD, 0x21, 0x34, 0x12, 0x00}, 1, 0x1004},
        {"DD CB d op is one", {0xDD, 0xCB, 0x01, 0xC6, 0x00}, 1, 0x1004},
        {"a repeating block instruction is one", {0x01, 0x10, 0x00, 0xED, 0xB0, 0x00}, 2, 0x1005},
        {"a jump back: the budget ends the loop", {0x00, 0x18, 0xFD}, 1001, 0x1001},
        {"HALT stays on itself", {0x76}, 50, 0x1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        cpu_fixture_reset();
        program(c.bytes);
        emu.cpu.HL = 0x2000;
        emu.cpu.DE = 0x3000;
        EXPECT_EQ(c.budget, cpu_run(c.budget));
        EXPECT_EQ(c.pc_after, emu.cpu.PC);
        EXPECT_EQ("", references_fault());
    }
}

// A stopping run's marks say what each transfer was and where SP was after it, for the call
// stack: a call, RST or return only when it moved the stack (a condition not met is no
// transfer, a call to the next address is one), behind a prefix as without it; a jump is
// another transfer.
TEST_F(CpuTest, StoppingRunsMarkTheTransferAndTheSp) {
    struct Mark {
        uint64_t pass;
        uint32_t from;
        uint16_t to, sp;
        Transfer transfer;
        bool operator==(const Mark&) const = default;
    };
    struct Case {
        const char* why;
        std::vector<uint8_t> bytes;  // at 0x1000
        uint64_t budget;
        std::vector<Mark> marks;
    };
    constexpr Transfer kCall = Transfer::kCall, kRet = Transfer::kReturn;
    const Case cases[] = {
        {"CALL and RET", {0xCD, 0x04, 0x10, 0x76, 0xC9}, 2,
         {{1, 0x1000, 0x1004, 0x7FFE, kCall}, {2, 0x1004, 0x1003, 0x8000, kRet}}},
        {"a CALL and a RET to the next address still move the stack", {0xCD, 0x03, 0x10, 0xC9}, 2,
         {{1, 0x1000, 0x1003, 0x7FFE, kCall}, {2, 0x1003, 0x1003, 0x8000, kRet}}},
        {"CALL cc: the one not taken is no transfer",
         {0xAF, 0xC4, 0x08, 0x10, 0xCC, 0x08, 0x10, 0x76, 0xC9}, 4,
         {{3, 0x1004, 0x1008, 0x7FFE, kCall}, {4, 0x1008, 0x1007, 0x8000, kRet}}},
        {"RET cc: the one not taken is no transfer", {0xCD, 0x04, 0x10, 0x76, 0xAF, 0xC0, 0xC8}, 4,
         {{1, 0x1000, 0x1004, 0x7FFE, kCall}, {4, 0x1006, 0x1003, 0x8000, kRet}}},
        {"RST", {0xFF, 0x76}, 2,
         {{1, 0x1000, 0x0038, 0x7FFE, Transfer::kRst}, {2, 0x0038, 0x1001, 0x8000, kRet}}},
        {"RETI and RETN are returns",
         {0xCD, 0x07, 0x10, 0xCD, 0x09, 0x10, 0x76, 0xED, 0x4D, 0xED, 0x45}, 4,
         {{1, 0x1000, 0x1007, 0x7FFE, kCall}, {2, 0x1007, 0x1003, 0x8000, kRet},
          {3, 0x1003, 0x1009, 0x7FFE, kCall}, {4, 0x1009, 0x1006, 0x8000, kRet}}},
        {"behind DD, CALL and RET are themselves", {0xDD, 0xCD, 0x05, 0x10, 0x76, 0xDD, 0xC9}, 2,
         {{1, 0x1000, 0x1005, 0x7FFE, kCall}, {2, 0x1005, 0x1004, 0x8000, kRet}}},
        {"a jump and an output are other marks", {0xC3, 0x05, 0x10, 0x00, 0x00, 0xD3, 0x70, 0x76}, 2,
         {{1, 0x1000, 0x1005, 0x8000, Transfer::kOther}, {2, 0x1005, 0x1007, 0x8000, Transfer::kOther}}},
    };
    static uint8_t map[0x10000];
    std::memset(map, 0, sizeof map);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        cpu_fixture_reset();
        program(c.bytes);
        poke(0x0038, 0xC9);  // RST 38h's routine: RET
        emu.cpu.SP = 0x8000;
        chain_stops(map);
        flow_mark_count = 0;
        EXPECT_EQ(c.budget, cpu_run(c.budget, 0));
        chain_restore();
        std::vector<Mark> marks;
        for (uint64_t i = 0; i < flow_mark_count; ++i) {
            const FlowMark& m = flow_marks[i];
            marks.push_back({m.pass, m.from, m.to, m.sp, m.transfer});
        }
        EXPECT_EQ(c.marks.size(), marks.size());
        for (std::size_t i = 0; i < std::min(marks.size(), c.marks.size()); ++i) {
            EXPECT_TRUE(c.marks[i] == marks[i])
                << "mark " << i << ": pass " << marks[i].pass << std::hex << " from " << marks[i].from
                << " to " << marks[i].to << " sp " << marks[i].sp << " transfer "
                << static_cast<int>(marks[i].transfer);
        }
    }
}

TEST_F(CpuTest, TheLastOpcodeIsKnownAfterARun) {
    program({0x00, 0x76});  // NOP, HALT
    cpu_run(10);
    EXPECT_EQ(0x76, emu.cpu.current_opcode) << "an interrupt now must leave the HALT";
    EXPECT_EQ(0x1001, emu.cpu.PC);
    program({0xDD, 0x7E, 0x00, 0x00});  // LD A,(IX+0): the opcode after the prefix
    cpu_run(1);
    EXPECT_EQ(0x7E, emu.cpu.current_opcode);
}

// With a request standing and the delivery gate open, whatever lets the interrupt in ends the
// chain right after it, so the caller delivers at the end of that very pass.
TEST_F(CpuTest, AnInstructionThatOpensTheWayEndsTheChain) {
    struct Case {
        const char* why;
        std::vector<uint8_t> bytes;
        uint8_t iff1, iff2, gate;
        uint64_t ran;  // of a budget of 100
    };
    const Case cases[] = {
        {"EI", {0x00, 0xFB, 0x00, 0x00}, 0, 0, 1, 2},
        {"EI behind a prefix", {0xDD, 0xFB, 0x00, 0x00}, 0, 0, 1, 1},
        {"RETN with IFF2 set", {0x31, 0x00, 0x40, 0xED, 0x45}, 0, 1, 1, 2},
        {"OUT (B1h),A opening the gate", {0x3E, 0x03, 0xD3, 0xB1, 0x00}, 1, 1, 0, 2},
        {"OUT (C),A opening the gate", {0x01, 0xB1, 0x00, 0x3E, 0x03, 0xED, 0x79}, 1, 1, 0, 3},
        {"EI with the gate closed runs on", {0xFB, 0x00, 0x18, 0xFD}, 0, 0, 0, 100},
        {"RETN with IFF2 clear runs on", {0x31, 0x00, 0x40, 0xED, 0x45}, 0, 0, 1, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        cpu_fixture_reset();
        poke(0x4000, 0x00);  // RETN returns to 0x0000: NOPs in RAM
        poke(0x4001, 0x00);
        program(c.bytes);
        emu.cpu.IFF1 = c.iff1;
        emu.cpu.IFF2 = c.iff2;
        emu.hw.interrupt_control = c.gate;
        emu.hw.interrupt_pending = 1;
        EXPECT_EQ(c.ran, cpu_run(100));
        if (c.ran < 100) {
            EXPECT_TRUE(interrupt_requested() && emu.cpu.IFF1);
            const uint16_t pc = emu.cpu.PC;
            interrupt_deliver();
            EXPECT_EQ(0x0038, emu.cpu.PC);
            EXPECT_EQ(pc, mem_read_word(emu.cpu.SP)) << "the return address is the next instruction";
        }
    }
}

// An installed entry: NOP at 0x1002 hands its instruction over; elsewhere NOP runs as usual.
int64_t nop_trap(uint32_t pc, int64_t left) {
    if (pc - 1 == 0x1002) return chain_hand_over(pc, left);
    return chain_entries[0x00](pc, left);
}

TEST_F(CpuTest, AnInstalledEntryHandsOverAndIsGoneAfterRestore) {
    program({0x00, 0x00, 0x00, 0x00, 0x18, 0xFA});  // four NOPs, JR back to the first
    chain_install(0x00, nop_trap);
    EXPECT_EQ(2u, cpu_run(100)) << "the handed-over NOP is not counted";
    EXPECT_EQ(0x1002, emu.cpu.PC) << "PC back on the handed-over opcode";
    cpu_step();  // the caller runs it its own way; cpu_step never sees installed entries
    EXPECT_EQ(0x1003, emu.cpu.PC);
    EXPECT_EQ(4u, cpu_run(6)) << "NOP, JR, NOP, NOP: then the trap again";
    EXPECT_EQ(0x1002, emu.cpu.PC);
    EXPECT_EQ(0u, cpu_run(5));

    chain_restore();
    EXPECT_EQ(100u, cpu_run(100));
}

// A stop holds where the code under it changes during the run: a store of a new opcode into a
// stop in RAM, and a binding that puts RAM with another opcode under a stop in ROM.
TEST_F(CpuTest, AStopHoldsWhenTheCodeUnderItChanges) {
    struct Case {
        const char* why;
        std::vector<uint8_t> bytes;
        uint16_t stop;
    };
    const Case cases[] = {
        {"INC A stored over the NOP at a stop in RAM, and jumped to",
         {0x3E, 0x3C, 0x32, 0x10, 0x10, 0xC3, 0x10, 0x10}, 0x1010},
        {"RAM bank 20h bound at C000 (INC A there) over the ROM's NOP, and jumped to",
         {0x3E, 0x20, 0xD3, 0xD3, 0xC3, 0x00, 0xC0}, 0xC000},
    };
    static uint8_t map[0x10000];
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        cpu_fixture_reset();
        poke(0x0000, 0x3C);  // RAM bank 20h's first byte
        program(c.bytes);
        std::memset(map, 0, sizeof map);
        map[c.stop] = 1;
        chain_stops(map);
        chain_install(0xD3, out_trap);
        chain_install(0xED, ed_trap);
        uint64_t ran = 0;
        while (ran < 10 && map[emu.cpu.PC] == 0) {
            chain_stops_refresh();
            ran += cpu_run(10 - ran, ran);
            if (map[emu.cpu.PC] == 0 && ran < 10) {
                cpu_step();  // a handed-over output
                ++ran;
            }
        }
        chain_restore();
        EXPECT_EQ(c.stop, emu.cpu.PC) << "stopped before the changed instruction";
        EXPECT_EQ(3u, ran);
    }
}

// A run longer than a span is still one run: the end of a span inside it shows nowhere. The
// passes of its spans add up; it ends early only where an entry ends it, also on a span's last
// pass; current_opcode tells the run's last instruction, or after a hand-over what it told
// before the run; a stopping run numbers its marks across the spans. (The switched loop takes
// a run in one span: there the same runs have no end of a span inside them.)
constexpr int64_t kSpan = kChainSpan == INT64_MAX ? 2048 : kChainSpan;

TEST_F(CpuTest, ARunGoesOnAcrossSpans) {
    {
        SCOPED_TRACE("a loop over three spans and a bit");
        program({0x00, 0x3C, 0x18, 0xFC});  // NOP, INC A, JR back
        const uint64_t budget = 3 * kSpan + 2;
        EXPECT_EQ(budget, cpu_run(budget));
        EXPECT_EQ(0x1002, emu.cpu.PC) << "on the JR after NOP, INC A";
        EXPECT_EQ(0x3C, emu.cpu.current_opcode) << "the run's last instruction";
        EXPECT_EQ(static_cast<uint8_t>(budget / 3 + 1), reg::a());
    }
    {
        SCOPED_TRACE("EI on a span's last pass, an interrupt waiting");
        cpu_fixture_reset();
        std::vector<uint8_t> bytes(kSpan - 1, 0x00);  // NOPs, then EI, then more NOPs
        bytes.push_back(0xFB);
        bytes.insert(bytes.end(), 16, 0x00);
        program(bytes);
        emu.hw.interrupt_control = 1;
        emu.hw.interrupt_pending = 1;
        EXPECT_EQ(static_cast<uint64_t>(kSpan), cpu_run(3 * kSpan));
        EXPECT_EQ(0x1000 + kSpan, emu.cpu.PC) << "right after the EI, for the interrupt";
        EXPECT_EQ(0xFB, emu.cpu.current_opcode);
    }
    {
        SCOPED_TRACE("a hand-over after two spans");
        cpu_fixture_reset();
        program({0x00, 0x00, 0x00, 0x00, 0x18, 0xFA});  // four NOPs, JR back to the first
        chain_install(0x00, nop_trap);                  // hands the NOP at 0x1002 over
        const uint16_t lead = static_cast<uint16_t>(0x1000 - 2 * kSpan);  // NOPs from here on
        for (uint16_t at = lead; at < 0x1000; ++at) poke(at, 0x00);
        emu.cpu.PC = lead;
        emu.cpu.current_opcode = 0xC9;
        EXPECT_EQ(2 * kSpan + 2u, cpu_run(4 * kSpan));
        chain_restore();
        EXPECT_EQ(0x1002, emu.cpu.PC);
        EXPECT_EQ(0xC9, emu.cpu.current_opcode) << "as before the run: nothing was run at the stop";
    }
    {
        SCOPED_TRACE("a stopping run's marks over three spans");
        cpu_fixture_reset();
        program({0x00, 0x00, 0x18, 0xFC});  // NOP, NOP, JR back: a mark after every JR
        static uint8_t map[0x10000];
        std::memset(map, 0, sizeof map);
        chain_stops(map);
        flow_mark_count = 0;
        constexpr uint64_t kFirstPass = 1000;
        const uint64_t budget = 3 * kSpan + 1;
        EXPECT_EQ(budget, cpu_run(budget, kFirstPass));
        chain_restore();
        static_assert(kSpan <= kFlowMarks, "every mark of the run stays in the ring");
        ASSERT_EQ(budget / 3, flow_mark_count);
        for (uint64_t i = 0; i < flow_mark_count; ++i) {
            const FlowMark& mark = flow_marks[i];
            ASSERT_EQ(kFirstPass + 3 * (i + 1), mark.pass) << "mark " << i;
            ASSERT_EQ(0x1000, mark.to);
            ASSERT_EQ(0x1002u, mark.from);
        }
    }
}

// Each NOP of a long chain notes how deep in the stack it runs (nop_depth_probe). Where every jump to the next
// entry is a tail call, the depth stays the same; where the compiler leaves them calls, each
// pass goes a frame deeper until its span is spent and the chain returns to the driver: so a
// run of ten million passes goes no deeper than its first span.
// How deep the stack went (bytes) over a run of `passes` of NOP, INC A, JR back.
std::ptrdiff_t loop_depth(uint64_t passes) {
    program({0x00, 0x3C, 0x18, 0xFC});
    chain_install(0x00, nop_depth_probe);
    stack_depth.clear();
    EXPECT_EQ(passes, cpu_run(passes));
    chain_restore();
    EXPECT_TRUE(stack_depth.noted());
    return stack_depth.depth();
}

TEST_F(CpuTest, ALongChainKeepsTheStackFlat) {
    const std::ptrdiff_t one_span = loop_depth(static_cast<uint64_t>(kSpan));
    const std::ptrdiff_t long_run = loop_depth(10'000'000);
    EXPECT_LE(long_run, one_span + 256) << "the stack grew along the chain, past its first span";
#if defined(KORVALT_TEST_TAIL_CALLS)
    EXPECT_LT(long_run, 256) << "an optimised build: every jump to the next entry a tail call";
#endif
}

// Every entry of the three sets, on random code: each jump of the chain goes through a probe
// that notes the depth and jumps on to the processor's own entry. Where the jumps are tail
// calls (KORVALT_TEST_TAIL_CALLS) the stack stays flat through every entry the code meets.
template <bool stopping>
int64_t any_depth_probe(uint32_t pc, int64_t left) {
    stack_depth.note(__builtin_frame_address(0));
    const uint8_t op = mem_read_byte(static_cast<uint16_t>(pc - 1));
    return stopping ? chain_stopping_entries[op](pc, left) : chain_entries[op](pc, left);
}

TEST(CpuRun, EveryEntryJumpsOnAsATailCall) {
#if !defined(KORVALT_TEST_TAIL_CALLS)
    GTEST_SKIP() << "the jumps are certain tail calls only in an optimised build";
#endif
    static uint8_t map[0x10000];
    for (const bool stopping : {false, true}) {
        for (uint32_t seed = 1; seed <= 48; ++seed) {
            SCOPED_TRACE(testing::Message() << "seed " << seed << (stopping ? ", stopping" : ""));
            random_machine(seed);
            if (stopping) {
                std::memset(map, 0, sizeof map);
                map[0x7FFF] = 1;  // one stop in RAM: every entry of the checked set looks
                chain_stops(map);
            }
            for (int op = 0; op < 256; ++op)
                chain_install(static_cast<uint8_t>(op),
                              stopping ? any_depth_probe<true> : any_depth_probe<false>);
            stack_depth.clear();
            for (uint64_t ran = 0; ran < 20000;) {
                const uint64_t done = cpu_run(20000 - ran, ran);
                ran += done;
                if (done == 0) {  // at the stop
                    cpu_step();
                    ++ran;
                }
            }
            chain_restore();
            ASSERT_TRUE(stack_depth.noted());
            EXPECT_LT(stack_depth.depth(), 256) << "an entry called the next one";
        }
    }
}

}  // namespace
