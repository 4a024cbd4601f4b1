// commands_test.cpp: the command table and the views, on a small machine of RAM and one ROM
// block, with no loop running.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include <filesystem>

#include "cpu/cpu.h"
#include "cpu/registers.h"
#include "frame/machine.h"
#include "frame/snapshot.h"
#include "memory/memory.h"
#include "monitor/monitor.h"
#include "monitor/parse.h"
#include "support/files.h"
#include "support/recording_platform.h"
#include "testkit/demo_machine.h"
#include "testkit/flat_ram.h"
#include "trace/trace.h"

namespace {

class MonitorCommands : public ::testing::Test {
protected:
    // RAM in the low area and segment 1 (4000-7FFF, RAM bank 21), ROM block 1 in segment 3.
    void SetUp() override {
        machine_reset();
        use_ram({{kKeepBinding, 0x21, kKeepBinding, 0x01}});
        static const uint8_t program[] = {
            0x3E, 0x01,        // C000 ld a,01
            0xCD, 0x10, 0xC0,  // C002 call c010
            0x18, 0xF9,        // C005 jr c000
            0xDD, 0x7E, 0x05,  // C007 ld a,(ix+05)
        };
        std::memcpy(emu.mem.MemoryImage + 0x4000, program, sizeof program);
        monitor_reset();
        emu.frame.pass_count = 0;
        monitor.symbols = {};
        std::vector<std::string> warnings;
        symbols_parse(monitor.symbols, "main: equ $c000\nsub: equ $c010\n", "t", warnings);
    }

    // Runs one line and returns its whole reply; the string starts empty, so nothing from an
    // earlier command is mixed in. Lines that start the machine or quit must name their action,
    // because the default expects the prompt to stay.
    std::string command(const char* line, MonitorAction expected = MonitorAction::kPrompt) {
        std::string out;
        EXPECT_EQ(monitor_command(line, out), expected) << line;
        return out;
    }
};

TEST_F(MonitorCommands, ErrorsAreOneLineAndNothingRunsOrChanges) {
    struct Case {
        const char* line;
        const char* message;
    };
    const Case cases[] = {
        {"frobnicate", "unknown command 'frobnicate' (help lists them)"},
        {"d", "ambiguous command 'd': delete, disable, dis, display, down"},
        {"break", "break needs an address: break ADDR [if COND]"},
        {"break zz", "unknown symbol 'zz'"},
        {"b 12G", "bad number '12G'"},
        {"b 10000", "address out of range: '10000' (0000-ffff)"},
        {"b main if A = 1", "bad expression 'A = 1': '=' at column 3: write == to compare"},
        {"b main if", "break: nothing after 'if'"},
        {"step 0", "step count out of range: '0' (1 to ffffffff)"},
        {"step nowhere", "unknown symbol 'nowhere'"},
        {"until", "until needs an address"},
        {"until 1FFFF", "address out of range: '1FFFF' (0000-ffff)"},
        {"continue 5", "continue takes no argument"},
        {"watch", "usage: watch ADDR [LEN] [r|w|rw] [if COND]"},
        {"watch 7800 4 x", "watch: 'x' is not r, w or rw"},
        {"watch 7800 0", "watch length out of range: '0' (1 to 10000)"},
        // A range ends at FFFF: an end address typed as a length is refused, not wrapped.
        {"watch 4000 10000", "watch: 10000 bytes from 4000 go past ffff (at most c000 fit)"},
        {"watch main 4001 rw", "watch: 4001 bytes from c000 (main) go past ffff (at most 4000 fit)"},
        {"watch FFFF 2", "watch: 2 bytes from ffff go past ffff (at most 1 fit)"},
        {"x FFF8 10", "x: 10 bytes from fff8 go past ffff (at most 8 fit)"},
        {"delete 7", "no breakpoint or watchpoint 7"},
        {"tbreak", "tbreak needs an address: tbreak ADDR [if COND]"},
        {"tbreak main if", "tbreak: nothing after 'if'"},
        {"tbreak 10000", "address out of range: '10000' (0000-ffff)"},
        {"enable 7", "no breakpoint or watchpoint 7"},
        {"enable", "enable: no breakpoints or watchpoints"},
        {"disable x", "disable: not a breakpoint number: 'x'"},
        {"condition", "usage: condition N [COND]"},
        {"condition 7 A == 1", "no breakpoint or watchpoint 7"},
        {"condition z", "condition: not a breakpoint number: 'z'"},
        {"ignore 1", "usage: ignore N COUNT"},
        {"ignore 7 1", "no breakpoint or watchpoint 7"},
        {"info frob", "usage: info break | info display | info symbol ADDR | info time | info registers"},
        {"delete x", "delete: not a breakpoint number: 'x'"},
        {"info", "usage: info break | info display | info symbol ADDR | info time | info registers"},
        {"info symbol", "usage: info symbol ADDR"},
        {"info symbol zz", "unknown symbol 'zz'"},
        {"info break now", "info break takes no argument"},
        {"print", "print needs an expression"},
        {"p 1/0", "division by zero"},
        {"p (A", "bad expression '(A': no ')' for the '(' at column 1"},
        {"display A +", "bad expression 'A +': nothing after '+' at column 3"},
        {"undisplay 3", "no display 3"},
        {"undisplay x", "undisplay: not a display number: 'x'"},
        {"info registers now", "info registers takes no argument"},
        {"x/q 7800", "x: unknown format '/q' (x/b bytes, x/w words)"},
        {"s/w", "step takes no /modifier: 's/w'"},
        {"x/w 1 2 3", "usage: x/w [ADDR] [N]"},
        {"x/w 7800 0", "word count out of range: '0' (1 to 8000)"},
        {"x/w fff0 9", "x/w: 9 words from fff0 go past ffff (at most 8 fit)"},
        {"x/w ffff", "x/w: no whole word from ffff ends by ffff"},
        {"find", "usage: find ADDR LEN BYTES|\"text\""},
        {"find 7800 10", "usage: find ADDR LEN BYTES|\"text\""},
        {"find 7800 0 1", "length out of range: '0' (1 to 10000)"},
        {"find fff0 20 1", "find: 20 bytes from fff0 go past ffff (at most 10 fit)"},
        {"find zz 20 1", "unknown symbol 'zz'"},
        {"find 7800 10 \"ab", "find: the text has no closing quote"},
        {"find 7800 10 \"a\\n\"", "find: only \\\" and \\\\ may follow a backslash in a text"},
        {"find 7800 10 \"\"", "find: nothing to look for"},
        {"find 7800 10 \"a\"b", "find: a blank must follow the text's closing quote"},
        {"find 7800 10 41 100", "byte out of range: '100' (0 to ff)"},
        {"fill", "usage: fill ADDR LEN BYTE"},
        {"fill 7800 10", "usage: fill ADDR LEN BYTE"},
        {"fill 7800 10 100", "byte out of range: '100' (0 to ff)"},
        {"fill fff0 20 1", "fill: 20 bytes from fff0 go past ffff (at most 10 fit)"},
        {"set", "usage: set REG=VALUE or set [ADDR]=BYTE..."},
        {"set Q=1", "set: 'Q' is not a register, a flag or [ADDR]"},
        {"set A=100", "A out of range: '100' (0 to ff)"},
        {"set IM=3", "IM out of range: '3' (0 to 2)"},
        {"set IFF2=2", "IFF2 out of range: '2' (0 to 1)"},
        {"set PF=2", "PF out of range: '2' (0 to 1)"},
        {"set [7800]=1 2 300", "byte out of range: '300' (0 to ff)"},
        {"set [7800]=", "set: no bytes after '='"},
        {"x 0 1 2", "usage: x [ADDR] [LEN]"},
        {"x 7800 20000", "length out of range: '20000' (1 to 10000)"},
        {"dis main 0", "count out of range: '0' (1 to 10000)"},
        {"history 401", "history count out of range: '401' (1 to 400)"},
        {"trace maybe", "usage: trace on|off"},
        {"save", "save needs a file name"},
        {"load", "load needs a file name"},
        {"regs now", "regs takes no argument"},
        {"quit now", "quit takes no argument"},
        {"run now", "run takes no argument"},
        {"restart 1", "run takes no argument"},
    };
    emu.cpu.PC = 0xC000;
    const RegisterFile before = emu.cpu;
    std::vector<uint8_t> ram(emu.mem.InternalRam, emu.mem.InternalRam + kInternalRamSize);
    for (const Case& c : cases) {
        EXPECT_EQ(command(c.line), std::string(c.message) + "\n");
    }
    EXPECT_EQ(std::memcmp(&before, &emu.cpu, sizeof before), 0);
    EXPECT_TRUE(std::equal(ram.begin(), ram.end(), emu.mem.InternalRam));
    EXPECT_TRUE(monitor.breakpoints.empty());
    EXPECT_TRUE(monitor.watchpoints.empty());
}

TEST_F(MonitorCommands, ShortFormsPrefixesAndRunRequests) {
    struct Case {
        const char* line;
        RunKind kind;
        uint64_t count;
        uint16_t address;
    };
    // A plain count is hexadecimal and # makes it decimal, so step 10 asks for 16 and s #10 for
    // ten. The n row after them expects 1 again: a count is not carried into the next request. The
    // until address is C010 + 2 = C012.
    const Case cases[] = {
        {"c", RunKind::kContinue, 1, 0},      {"continue", RunKind::kContinue, 1, 0},
        {"cont", RunKind::kContinue, 1, 0},   {"s", RunKind::kStep, 1, 0},
        {"step 10", RunKind::kStep, 0x10, 0}, {"s #10", RunKind::kStep, 10, 0},
        {"n", RunKind::kNext, 1, 0},          {"fin", RunKind::kFinish, 1, 0},
        {"until sub+2", RunKind::kUntil, 1, 0xC012},
    };
    for (const Case& c : cases) {
        command(c.line, MonitorAction::kRun);
        EXPECT_EQ(monitor.request.kind, c.kind) << c.line;
        EXPECT_EQ(monitor.request.count, c.count) << c.line;
        EXPECT_EQ(monitor.request.address, c.address) << c.line;
    }
    command("q", MonitorAction::kQuit);
    command("quit", MonitorAction::kQuit);
    // An empty line does nothing; it does not repeat the command before it.
    EXPECT_EQ(command(""), "");
    EXPECT_EQ(command("# a comment in a command file"), "");
}

// An empty line repeats step, next and continue as typed, and goes on after x and dis where
// they left off; a comment leaves the repeat standing, any other command (or an error) leaves
// nothing to repeat.
TEST_F(MonitorCommands, EmptyLineRepeatsStepLikeCommandsAndGoesOnAfterDumps) {
    struct Case {
        const char* line;
        MonitorAction action;
        const char* printed;  // kPrompt: what it printed
        RunKind kind;         // kRun: what it asked for
        uint64_t count;
    };
    const char* zeros = "  00 00 00 00 00 00 00 00  00 00 00 00 00 00 00 00  |................|\n";
    const std::string line_7800 = std::string("7800") + zeros;
    const std::string line_7810 = std::string("7810") + zeros;
    const std::string line_7820 = std::string("7820") + zeros;
    const std::string line_fff0 = std::string("fff0") + zeros;
    const Case cases[] = {
        {"step 5", MonitorAction::kRun, "", RunKind::kStep, 5},
        {"", MonitorAction::kRun, "", RunKind::kStep, 5},
        {"# a comment", MonitorAction::kPrompt, "", RunKind::kStep, 0},
        {"", MonitorAction::kRun, "", RunKind::kStep, 5},
        {"n", MonitorAction::kRun, "", RunKind::kNext, 1},
        {"", MonitorAction::kRun, "", RunKind::kNext, 1},
        {"cont", MonitorAction::kRun, "", RunKind::kContinue, 1},
        {"  ", MonitorAction::kRun, "", RunKind::kContinue, 1},
        {"x 7800 10", MonitorAction::kPrompt, line_7800.c_str(), RunKind::kStep, 0},
        {"", MonitorAction::kPrompt, line_7810.c_str(), RunKind::kStep, 0},
        {"", MonitorAction::kPrompt, line_7820.c_str(), RunKind::kStep, 0},
        {"dis main 2", MonitorAction::kPrompt, "main:\nc000\tld\ta,01h\t; main\nc002\tcall\tsub\t; main+2\n", RunKind::kStep, 0},
        {"", MonitorAction::kPrompt, "c005\tjr\tmain\t; main+5\nc007\tld\ta,(ix+05h)\t; main+7\n", RunKind::kStep, 0},
        {"regs", MonitorAction::kPrompt, nullptr, RunKind::kStep, 0},
        {"", MonitorAction::kPrompt, "", RunKind::kStep, 0},
        {"until main", MonitorAction::kRun, "", RunKind::kUntil, 1},
        {"", MonitorAction::kPrompt, "", RunKind::kStep, 0},
        {"s 3", MonitorAction::kRun, "", RunKind::kStep, 3},
        {"step 0", MonitorAction::kPrompt, "step count out of range: '0' (1 to ffffffff)\n", RunKind::kStep, 0},
        {"", MonitorAction::kPrompt, "", RunKind::kStep, 0},
        // The dump ends at ffff: past it there is nothing more to show.
        {"x fff0 10", MonitorAction::kPrompt, line_fff0.c_str(), RunKind::kStep, 0},
        {"", MonitorAction::kPrompt, "x: the dump has reached ffff\n", RunKind::kStep, 0},
        {"x ffe8 10", MonitorAction::kPrompt, nullptr, RunKind::kStep, 0},
        {"", MonitorAction::kPrompt, "fff8  00 00 00 00 00 00 00 00                           |........|\n", RunKind::kStep, 0},
        {"", MonitorAction::kPrompt, "x: the dump has reached ffff\n", RunKind::kStep, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("line '") + c.line + "'");
        monitor.request = {};
        std::string out;
        ASSERT_EQ(monitor_command(c.line, out), c.action);
        if (c.action == MonitorAction::kRun) {
            EXPECT_EQ(monitor.request.kind, c.kind);
            EXPECT_EQ(monitor.request.count, c.count);
        } else if (c.printed != nullptr) {
            EXPECT_EQ(out, c.printed);
        }
    }
}

// Tab completes the word before the cursor: a command name first, a file name after save and
// load (the rest of the line is the name), a symbol anywhere else, without regard to case.
TEST_F(MonitorCommands, CompletionOfCommandsSymbolsAndFileNames) {
    std::vector<std::string> warnings;
    symbols_parse(monitor.symbols, "c020 main_loop\n7800 Screen\n", "t", warnings);
    const std::string dir = make_temp_dir("korvalt_complete");
    ASSERT_FALSE(dir.empty());
    for (const char* name : {"state.krvs", "other", ".hidden"}) ASSERT_TRUE(write_text_file(dir + "/" + name, ""));
    ASSERT_TRUE(std::filesystem::create_directory(dir + "/states"));
    struct Case {
        std::string typed;
        std::size_t start;
        std::vector<std::string> candidates;
    };
    const std::string load = "load " + dir + "/";
    const Case cases[] = {
        {"he", 0, {"help"}},
        {"h", 0, {"help", "history", "hw"}},
        {"  di", 2, {"dis", "disable", "display"}},
        {"s", 0, {"save", "screen", "set", "step"}},
        {"zz", 0, {}},
        {"b ma", 2, {"main", "main_loop"}},
        {"x sc", 2, {"Screen"}},                       // the symbol's own spelling
        {"b main if [ma", 11, {"main", "main_loop"}},  // inside a condition
        {"dis sub+", 8, {"Screen", "main", "main_loop", "sub"}},
        {"x " + dir + "/sta", 2 + dir.size() + 1, {}},  // x takes no file
        {load + "sta", 5, {dir + "/state.krvs", dir + "/states/"}},
        {load, 5, {dir + "/other", dir + "/state.krvs", dir + "/states/"}},  // no hidden names
        {load + ".h", 5, {dir + "/.hidden"}},
        {"sa " + dir + "/o", 3, {dir + "/other"}},
        {"load " + dir + "/none/x", 5, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("typed '" + c.typed + "'");
        std::vector<std::string> candidates{"left over"};
        EXPECT_EQ(monitor_complete(c.typed, candidates), c.start);
        EXPECT_EQ(candidates, c.candidates);
    }
    std::filesystem::remove_all(dir);
}

TEST_F(MonitorCommands, BreakpointsAndWatchpointsListedNumberedAndDeleted) {
    EXPECT_EQ(command("b main"), "breakpoint 1 at c000 (main)\n");
    EXPECT_EQ(command("break sub+2 if A == 3F"), "breakpoint 2 at c012 (sub+2) if A == 3F\n");
    EXPECT_EQ(command("tbreak c000 if B != 0"), "tbreak 3 at c000 (main) if B != 0\n");  // a second there
    EXPECT_EQ(command("watch 7800"), "watch 4: write at 7800\n");
    EXPECT_EQ(command("watch 7800 10 rw"), "watch 5: read or write at 7800 length 16\n");
    EXPECT_EQ(command("watch 4000 r"), "watch 6: read at 4000\n");
    EXPECT_EQ(monitor.break_at[0xC000], 1);
    EXPECT_EQ(monitor.break_at[0xC012], 1);
    EXPECT_EQ(monitor.break_at[0xC001], 0);
    monitor.breakpoints[0].hits = 3;
    EXPECT_EQ(command("disable 2 5"), "breakpoint 2 disabled\nwatch 5 disabled\n");
    EXPECT_EQ(command("ignore 6 #12"), "watch 6 passes over the next 12 times\n");
    EXPECT_EQ(command("info break"),
              "num  type        enabled  address            condition  ignore  hits\n"
              "1    breakpoint  yes      c000 (main)        -          0       3\n"
              "2    breakpoint  no       c012 (sub+2)       A == 3F    0       0\n"
              "3    tbreak      yes      c000 (main)        B != 0     0       0\n"
              "4    watch       yes      7800 length 1 w    -          0       0\n"
              "5    watch       no       7800 length 16 rw  -          0       0\n"
              "6    watch       yes      4000 length 1 r    -          12      0\n");
    EXPECT_EQ(monitor.break_at[0xC012], 0) << "a disabled breakpoint costs nothing";
    EXPECT_EQ(command("enable 2"), "breakpoint 2 enabled\n");
    EXPECT_EQ(monitor.break_at[0xC012], 1);
    EXPECT_EQ(command("delete 1"), "deleted breakpoint 1\n");
    EXPECT_EQ(monitor.break_at[0xC000], 1) << "the tbreak is still there";
    EXPECT_EQ(command("delete 3"), "deleted tbreak 3\n");
    EXPECT_EQ(monitor.break_at[0xC000], 0);
    EXPECT_EQ(monitor.break_at[0xC012], 1);  // the map follows the list
    EXPECT_EQ(command("delete 5"), "deleted watch 5\n");
    EXPECT_EQ(command("delete"), "deleted 3 breakpoints and watchpoints\n");
    EXPECT_EQ(command("info break"), "no breakpoints or watchpoints\n");
    EXPECT_EQ(monitor.break_at[0xC012], 0);

    // The largest ranges that end at FFFF.
    EXPECT_EQ(command("watch 0 10000"), "watch 7: write at 0000 length 65536\n");
    EXPECT_EQ(command("watch FFFF 1 r"), "watch 8: read at ffff\n");
    EXPECT_EQ(monitor.watchpoints.back().length, 1u);
}

// With breakpoints and watchpoints set, a refused enable, disable, condition or ignore changes
// none of them, not even those a list of numbers named before the bad one.
TEST_F(MonitorCommands, BreakpointCommandsRefuseAndChangeNothing) {
    command("b main if A == 1");
    command("watch 7800");
    const std::string listed = command("info break");
    struct Case {
        const char* line;
        const char* message;
    };
    const Case cases[] = {
        {"condition 2 A = 1", "bad expression 'A = 1': '=' at column 3: write == to compare"},
        {"condition 1 A = 1", "bad expression 'A = 1': '=' at column 3: write == to compare"},
        {"condition 1 [zz] == 1", "unknown symbol 'zz'"},
        {"ignore 1 zz", "unknown symbol 'zz'"},
        {"ignore 2 100000000", "bad number '100000000'"},
        {"ignore 1 2 3", "usage: ignore N COUNT"},
        {"disable 1 7", "no breakpoint or watchpoint 7"},
        {"disable 2 x", "disable: not a breakpoint number: 'x'"},
        {"enable 1 2 3", "no breakpoint or watchpoint 3"},
    };
    for (const Case& c : cases) EXPECT_EQ(command(c.line), std::string(c.message) + "\n");
    EXPECT_EQ(command("info break"), listed);
    EXPECT_EQ(monitor.break_at[0xC000], 1);
}

TEST_F(MonitorCommands, RegistersInOneLineWithTheFlagsAsLetters) {
    RegisterFile& r = emu.cpu;
    r.PC = 0x0123; r.SP = 0x1FF0; r.AF = 0x0044; r.BC = 0x1111; r.DE = 0x2222; r.HL = 0x3333;
    r.IX = 0x4444; r.IY = 0x5555; r.AF_alt = 0x6666; r.BC_alt = 0x7777; r.DE_alt = 0x8888;
    r.HL_alt = 0x9999; r.I = 0x3F; r.IM = 1; r.IFF1 = 1; r.IFF2 = 0;
    flags_unpack();
    EXPECT_EQ(command("regs"),
              "PC=0123 SP=1ff0 AF=0044 BC=1111 DE=2222 HL=3333 IX=4444 IY=5555 AF'=6666 "
              "BC'=7777 DE'=8888 HL'=9999 I=3f IM=1 IFF1=1 IFF2=0 F=-Z---P--\n");
    command("set F=FF");
    EXPECT_NE(command("r").find(" F=SZ-H-PNC\n"), std::string::npos);
    command("set HL=main+1");
    command("set zf=0");
    EXPECT_EQ(emu.cpu.HL, 0xC001);
    EXPECT_EQ(emu.cpu.flags.Z, 0);
}

// Several arguments split at blanks outside brackets and parentheses and away from operators;
// a command's last expression takes the rest of the line.
TEST_F(MonitorCommands, ArgumentsAreExpressions) {
    emu.cpu.BC = 0x0203;
    emu.cpu.HL = 0x7800;
    struct Case {
        const char* line;
        const char* same_as;
    };
    const Case cases[] = {
        {"x main+2 3", "x c002 3"},           {"x (main + 2) 3", "x c002 3"},
        {"x main + 2 3", "x c002 3"},         {"x main+2 (1+2)", "x c002 3"},
        {"x main + B*C 1+2", "x c006 3"},     {"dis main + 2 B", "dis c002 2"},
        {"dis (sub-#14) 2", "dis c002 2"},
    };
    for (const Case& c : cases) EXPECT_EQ(command(c.line), command(c.same_as)) << c.line;
    EXPECT_EQ(command("set [HL + 1]=1+1 (2*2) C - 1 [main]"), "");
    for (auto [at, byte] : {std::pair{0x7801, 0x02}, {0x7802, 0x04}, {0x7803, 0x02}, {0x7804, 0x3E}})
        EXPECT_EQ(mem_read_byte(static_cast<uint16_t>(at)), byte) << at;
    EXPECT_EQ(command("set A=B+C"), "");
    EXPECT_EQ(reg::a(), 0x05);
    EXPECT_EQ(command("set HL=w[7801] + (A == 5)"), "");
    EXPECT_EQ(emu.cpu.HL, 0x0403);
    EXPECT_EQ(command("set A=A*#100"), "A out of range: 'A*#100' (0 to ff)\n");
    EXPECT_EQ(command("x main 1 2"), "usage: x [ADDR] [LEN]\n");
}

// print: hex, decimal, then the nearest symbol (from 0100 up: a byte is rather a count or a
// character) or the character; display shows its expressions at once and on request, each
// with its number, until undisplay; info symbol names the nearest symbol and its memory.
TEST_F(MonitorCommands, PrintDisplayAndInfoSymbol) {
    emu.cpu.AF = 0x4100;
    emu.cpu.HL = 0x7800;
    mem_write_byte(0x7800, 0x02);
    struct Case {
        const char* line;
        const char* printed;
    };
    const Case cases[] = {
        {"p main+1", "0xc001 49153 (main+1)\n"},
        {"print sub", "0xc010 49168 (sub)\n"},
        {"p A", "0x41 65 'A'\n"},
        {"p [HL]", "0x02 2\n"},
        {"p #39", "0x27 39 '\\''\n"},
        {"p 5c", "0x5c 92 '\\\\'\n"},
        {"p A*#1000", "0xfde8 65000\n"},                 // no symbol within reach
        {"p 0-1", "0xffffffff 4294967295\n"},
        {"p A == 41 && HL > main", "0x00 0\n"},
        {"info symbol main+3", "main+3 in ROM\n"},
        {"info symbol sub", "sub in ROM\n"},
        {"info symbol 7800", "no symbol matches 7800\n"},
        {"info display", "no displays\n"},
        {"display [HL]", "1: [HL] = 0x02 2\n"},
        {"display HL - 8", "2: HL - 8 = 0x77f8 30712\n"},
        {"display A / (HL - 7800)", "3: A / (HL - 7800): division by zero\n"},
        {"info display", "1: [HL]\n2: HL - 8\n3: A / (HL - 7800)\n"},
        {"undisplay 2", "deleted display 2\n"},
        {"display", "1: [HL] = 0x02 2\n3: A / (HL - 7800): division by zero\n"},
        {"undisplay", "deleted 2 displays\n"},
        {"display", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(command(c.line), c.printed) << c.line;

    // What each display shows is read from the machine at the time.
    command("display w[HL]");
    mem_write_byte(0x7801, 0x12);
    std::string shown;
    show_displays(shown);
    EXPECT_EQ(shown, "4: w[HL] = 0x1202 4610\n");
}

TEST_F(MonitorCommands, MemoryWritesFollowTheMachinesRules) {
    EXPECT_EQ(command("set [7800]=41 42 43"), "");
    EXPECT_EQ(emu.mem.InternalRam[0x7800], 0x41);
    // ROM keeps its bytes, and the command says so.
    EXPECT_EQ(command("set [main]=00 00"), "2 of 2 bytes from c000 not written: that memory is not RAM\n");
    EXPECT_EQ(emu.mem.MemoryImage[0x4000], 0x3E);
    EXPECT_EQ(command("x 7800 12"),
              "7800  41 42 43 00 00 00 00 00  00 00 00 00 00 00 00 00  |ABC.............|\n"
              "7810  00 00                                             |..|\n");
    // Near the top the default length stops at FFFF, as a length given must.
    const std::string top = "fff8  00 00 00 00 00 00 00 00                           |........|\n";
    EXPECT_EQ(command("x FFF8"), top);
    EXPECT_EQ(command("x FFF8 8"), top);
}

// x/w, find and fill on RAM at 7000 and the ROM at main; info registers is regs.
TEST_F(MonitorCommands, WordDumpsFindAndFill) {
    EXPECT_EQ(command("set [7000]=41 42 43 41 42 5c 22 00 01 34 12"), "");
    struct Case {
        const char* line;
        std::string printed;
    };
    const Case cases[] = {
        {"x/w 7000 5", "7000  4241 4143 5c42 0022 3401\n"},  // little-endian
        {"x/w 7001 9", "7001  4342 4241 225c 0100 1234 0000 0000 0000\n7011  0000\n"},
        {"", "7013  0000 0000 0000 0000 0000 0000 0000 0000\n7023  0000\n"},  // Enter goes on
        {"x/w fff8", "fff8  0000 0000 0000 0000\n"},  // by default up to ffff
        {"x/b 7000 3", "7000  41 42 43" + std::string(42, ' ') + "|ABC|\n"},
        {"find 7000 10 41 42", "7000\n7003\n"},
        {"find 7000 10 \"AB\"", "7000\n7003\n"},
        {"find 7000 10 \"B\\\\\\\"\"", "7004\n"},            // the text B\"
        {"find 7000 10 22 00 \"\x01\"", "7006\n"},            // bytes and a text together
        {"find 7000 4 42 43", "7001\n"},
        {"find 7000 2 42 43", "not found\n"},                  // it must end inside the range
        {"find 7000 10 \"ABD\"", "not found\n"},
        {"find c000 10 3e 01", "c000 (main)\n"},
        {"find main+1 10 01 cd", "c001 (main+1)\n"},
        {"find main + 1 8 + 8 01 cd", "c001 (main+1)\n"},  // expressions for ADDR and LEN
        {"fill 7100 4 ee", ""},
        {"x 70ff 6", "70ff  00 ee ee ee ee 00" + std::string(33, ' ') + "|......|\n"},
        {"fill main 3 00", "3 of 3 bytes from c000 not written: that memory is not RAM\n"},
        {"x main 3", "c000  3e 01 cd" + std::string(42, ' ') + "|>..|\n"},
        {"fill 3ffe 4 11", "2 of 4 bytes from 3ffe not written: that memory is not RAM\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(command(c.line), c.printed) << c.line;

    // More than a screen of addresses: the first 100h, then how many more.
    EXPECT_EQ(command("fill 4000 400 0"), "");
    const std::string many = command("find 4000 400 00");
    EXPECT_EQ(std::count(many.begin(), many.end(), '\n'), 0x101);
    EXPECT_TRUE(many.starts_with("4000\n4001\n")) << many.substr(0, 40);
    EXPECT_TRUE(many.ends_with("40ff\n768 more not shown (1024 found)\n")) << many.substr(many.size() - 60);

    // Without an address from the stack, as x: 40h words, 8 lines.
    emu.cpu.SP = 0x7002;
    const std::string stack = command("x/w");
    EXPECT_EQ(stack, command("x/w 7002 40"));
    EXPECT_TRUE(stack.starts_with("7002  4143 5c42 0022 3401 0012 0000 0000 0000\n7012  ")) << stack;
    EXPECT_EQ(std::count(stack.begin(), stack.end(), '\n'), 8);

    emu.cpu.PC = 0x1234;
    EXPECT_EQ(command("info registers"), command("regs"));
    EXPECT_EQ(command("info r"), command("regs"));
    EXPECT_NE(command("info r").find("PC=1234 "), std::string::npos);
}

TEST_F(MonitorCommands, DisassemblyAsTheTraceWritesItWithLabels) {
    EXPECT_EQ(command("dis main 4"),
              "main:\n"
              "c000\tld\ta,01h\t; main\n"
              "c002\tcall\tsub\t; main+2\n"
              "c005\tjr\tmain\t; main+5\n"
              "c007\tld\ta,(ix+05h)\t; main+7\n");
    emu.cpu.PC = 0xC005;
    EXPECT_EQ(command("dis"), command("dis c005 #10"));  // from PC, ten instructions
}

// An address an operand names shows as its label when one is near: memory operands (nn) and
// the targets of jumps and calls, behind a prefix too; an immediate word, which may be any
// number, stays a number, and the trace's own line keeps every number.
TEST_F(MonitorCommands, DisassemblyNamesAddressOperandsByTheirLabels) {
    std::vector<std::string> warnings;
    symbols_parse(monitor.symbols, "4800 buffer\n5000 code\n", "t", warnings);
    const uint8_t program[] = {
        0x3A, 0x00, 0x48,        // 5000 ld a,(4800h)
        0x32, 0x05, 0x48,        // 5003 ld (4805h),a
        0x2A, 0x00, 0x48,        // 5006 ld hl,(4800h)
        0xED, 0x43, 0x02, 0x48,  // 5009 ld (4802h),bc
        0xDD, 0x2A, 0x00, 0x48,  // 500d ld ix,(4800h)
        0x21, 0x00, 0x48,        // 5011 ld hl,4800h
        0xC3, 0x00, 0x30,        // 5014 jp 3000h: nothing near
        0xCD, 0x10, 0xC0,        // 5017 call c010h
        0xDC, 0x00, 0xC0,        // 501a call c,c000h
        0x18, 0xE1,              // 501d jr 5000h
        0x10, 0xDF,              // 501f djnz 5000h
        0xE9,                    // 5021 jp (hl)
    };
    for (std::size_t i = 0; i < sizeof program; ++i)
        mem_write_byte(static_cast<uint16_t>(0x5000 + i), program[i]);
    EXPECT_EQ(command("dis code #12"),
              "code:\n"
              "5000\tld\ta,(buffer)\t; code\n"
              "5003\tld\t(buffer+5),a\t; code+3\n"
              "5006\tld\thl,(buffer)\t; code+6\n"
              "5009\tld\t(buffer+2),bc\t; code+9\n"
              "500d\tld\tix,(buffer)\t; code+d\n"
              "5011\tld\thl,4800h\t; code+11\n"
              "5014\tjp\t3000h\t; code+14\n"
              "5017\tcall\tsub\t; code+17\n"
              "501a\tcall\tc,main\t; code+1a\n"
              "501d\tjr\tcode\t; code+1d\n"
              "501f\tdjnz\tcode\t; code+1f\n"
              "5021\tjp\t(hl)\t; code+21\n");
    char line[kTraceLineMax + 1];
    trace_instruction_line(0x5000, line);
    EXPECT_STREQ(line, "5000\tld\ta,(4800h)");
    trace_instruction_line(0x501D, line);
    EXPECT_STREQ(line, "501d\tjr\t5000h");
}

// The forms without a text still take the bytes the processor gives them: the next line starts
// at the next instruction.
TEST_F(MonitorCommands, DisassemblyStepsOverInstructionsWithoutAText) {
    const uint8_t program[] = {
        0xDD, 0x26, 0x12,        // 4000 ld ixh,12h
        0xDD,                    // 4003 a prefix the next one overrides
        0xDD, 0x21, 0x34, 0x12,  // 4004 ld ix,1234h
        0xED, 0x63, 0x34, 0x12,  // 4008 ld (1234h),hl, the second encoding
        0xED, 0x54,              // 400c nothing here
        0x00,                    // 400e nop
    };
    for (std::size_t i = 0; i < sizeof program; ++i)
        mem_write_byte(static_cast<uint16_t>(0x4000 + i), program[i]);
    EXPECT_EQ(command("dis 4000 6"),
              "4000\tundefined\n"
              "4003\tundefined\n"
              "4004\tld\tix,1234h\n"
              "4008\tundefined\n"
              "400c\tundefined\n"
              "400e\tnop\n");
}

TEST_F(MonitorCommands, BindingsHardwareAndHistory) {
    const std::string mem = command("mem");
    EXPECT_NE(mem.find("0000-1fff low area  RAM 0000, writable\n"), std::string::npos) << mem;
    EXPECT_NE(mem.find("4000-7fff segment 1 bank 21  RAM 4000, writable\n"), std::string::npos) << mem;
    EXPECT_NE(mem.find("c000-ffff segment 3 bank 01  ROM 04000\n"), std::string::npos) << mem;
    EXPECT_NE(mem.find("8000-bfff segment 2 bank 00  ROM 00000\n"), std::string::npos) << mem;
    emu.hw.timer_mask = kTimerTck | kTimerMin;
    emu.hw.interrupt_control = 0x03;
    const std::string hw = command("hw");
    EXPECT_NE(hw.find("timer mask 05: TCK MIN"), std::string::npos) << hw;
    EXPECT_NE(hw.find("gates: delivery 1  timer 1"), std::string::npos) << hw;

    EXPECT_EQ(command("history"), "history: nothing executed yet\n");
}

// The history from the processor's flow record: each mark starts a run of instructions one
// after another, whose addresses follow from their lengths in the code at main.
TEST_F(MonitorCommands, HistoryFollowsTheFlowRecord) {
    struct Mark {
        uint64_t pass;
        uint32_t from;
        uint16_t to;
    };
    struct Case {
        const char* what;
        std::vector<Mark> marks;
        uint64_t done;  // passes run
        const char* line;
        const char* expected;
    };
    const Case cases[] = {
        {"a run, a call into sub, and the run there",
         {{0, kFlowFromUnknown, 0xC000}, {2, 0xC002, 0xC010}}, 3, "history",
         "c000  main\nc002  main+2\nc010  sub\n"},
        {"the last N only", {{0, kFlowFromUnknown, 0xC000}, {2, 0xC002, 0xC010}}, 3, "history 2",
         "c002  main+2\nc010  sub\n"},
        {"a mark of the pass about to run closes the run before it",
         {{0, kFlowFromUnknown, 0xC000}, {3, 0xC005, 0xC000}}, 3, "history",
         "c000  main\nc002  main+2\nc005  main+5\n"},
        {"a run that cannot have ended where its next mark says: only its start is sure",
         {{0, kFlowFromUnknown, 0xC000}, {3, 0xC007, 0xC010}}, 4, "history",
         "c000  main\n....  2 more, where the code has changed since it ran\nc010  sub\n"},
        {"marks of passes not run are not history", {{5, kFlowFromUnknown, 0xC000}}, 2, "history",
         "history: nothing executed yet\n"},
    };
    for (const Case& c : cases) {
        flow_mark_count = 0;
        for (const Mark& m : c.marks) flow_note(m.pass, m.from, m.to, 0, Transfer::kOther);
        emu.frame.pass_count = c.done;
        EXPECT_EQ(command(c.line), c.expected) << c.what;
    }

    // A long run of one-pass runs: the ring keeps the newest, `history` shows 1024 at most.
    flow_mark_count = 0;
    for (uint64_t pass = 0; pass < 5000; ++pass) flow_mark(pass, static_cast<uint16_t>(pass));
    flow_mark(4999, 0x1234);  // a second mark of one pass: the first stands
    emu.frame.pass_count = 5000;
    const std::string all = command("history 400");
    EXPECT_EQ(std::count(all.begin(), all.end(), '\n'), 1024);
    EXPECT_EQ(all.substr(0, 5), "0f88\n");  // passes 3976 to 4999
    EXPECT_EQ(all.substr(all.size() - 5), "1387\n");
    monitor_reset();
    EXPECT_EQ(command("history"), "history: nothing executed yet\n");
}

// Whatever `set` can put into the machine, a snapshot holds and loads: every register and flag
// the monitor names, at each end of its range, is saved, loaded into a machine that differs,
// and read back as set, the snapshot saving again to the same bytes. One past the range `set`
// refuses; put into the machine by other means, the snapshot loader refuses it too.
TEST(MonitorSetAndSnapshots, AgreeOnEveryValue) {
    RecordingPlatform rec;
    platform = &rec;
    const std::string dir = make_temp_dir();
    ASSERT_TRUE(start_demo_machine(dir + "/z88.log"));
    monitor_reset();
    const auto set = [](const std::string& name, uint64_t value) {
        char line[64];
        std::snprintf(line, sizeof line, "set %s=0x%llX", name.c_str(),
                      static_cast<unsigned long long>(value));
        std::string out;
        EXPECT_EQ(monitor_command(line, out), MonitorAction::kPrompt);
        return out;
    };
    // What the loader sees of each register that can hold more than its range: its field.
    struct Field {
        const char* name;
        void (*put)(uint64_t value);
    };
    const Field fields[] = {
        {"IM", [](uint64_t v) { emu.cpu.IM = static_cast<uint8_t>(v); }},
        {"IFF1", [](uint64_t v) { emu.cpu.IFF1 = static_cast<uint8_t>(v); }},
        {"IFF2", [](uint64_t v) { emu.cpu.IFF2 = static_cast<uint8_t>(v); }},
        {"NF", [](uint64_t v) { emu.cpu.flags.N = static_cast<int32_t>(v); }},
        {"PF", [](uint64_t v) { emu.cpu.flags.PV = static_cast<int32_t>(v); }},
        {"ZF", [](uint64_t v) { emu.cpu.flags.Z = static_cast<int32_t>(v); }},
    };
    int past_checked = 0;
    for (const RegisterName& reg : register_names()) {
        SCOPED_TRACE(reg.name);
        const ValueRange range = register_range(reg);
        for (const uint64_t value : {range.low, range.high}) {
            EXPECT_EQ(set(reg.name, value), "") << value;
            ASSERT_EQ(register_read(reg), value);
            const std::vector<uint8_t> saved = snapshot_save();
            register_write(reg, static_cast<uint32_t>(value == range.low ? range.high : range.low));
            std::string error;
            ASSERT_TRUE(snapshot_load(saved.data(), saved.size(), error)) << value << ": " << error;
            EXPECT_EQ(register_read(reg), value);
            EXPECT_TRUE(snapshot_save() == saved) << value;
        }
        const uint64_t past = range.high + 1;
        const std::vector<uint8_t> before = snapshot_save();
        EXPECT_NE(set(reg.name, past).find(std::string(reg.name) + " out of range"), std::string::npos);
        EXPECT_TRUE(snapshot_save() == before) << "a refused set changed the machine";
        for (const Field& field : fields) {
            if (std::string(field.name) != reg.name) continue;
            field.put(past);
            const std::vector<uint8_t> bad = snapshot_save();
            std::string error;
            EXPECT_EQ(snapshot_read(bad.data(), bad.size(), error), nullptr) << past;
            EXPECT_EQ(error.rfind("corrupted: it holds ", 0), 0u) << error;
            EXPECT_NE(error.find(" of " + std::to_string(past) + " (" + range_text(range) + ")"),
                      std::string::npos) << error;
            field.put(range.low);
            ++past_checked;
        }
    }
    EXPECT_EQ(past_checked, static_cast<int>(std::size(fields))) << "a field the monitor does not name";
    trace_close();
    platform = nullptr;
    std::filesystem::remove_all(dir);
}

TEST_F(MonitorCommands, HelpFromTheTable) {
    const std::string help = command("help");
    for (const char* line : {"break ADDR [if COND] [b]", "continue [c]", "watch ADDR [LEN] [r|w|rw]",
                             "quit [q]", "history [N]"})
        EXPECT_NE(help.find(line), std::string::npos) << line;
    // Each command on a line of its own, however long the help before it.
    for (const char* line : {"\n  regs [r] ", "\n  find ADDR LEN ", "\n  fill ADDR LEN BYTE ", "\n  run [restart] ",
                             "\n  quit [q] ", "\n  tbreak ADDR [if COND] "})
        EXPECT_NE(help.find(line), std::string::npos) << line;
    EXPECT_EQ(command("help fin"), "finish\n  run until the current routine returns\n");
    EXPECT_EQ(command("help zz"), "unknown command 'zz' (help lists them)\n");
}

}  // namespace
