// monitor_e2e_test.cpp: the program's monitor driven through a pipe with scripts of commands,
// on a small program of ours (programs/calls.asm) and on the demo with its labels.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/files.h"
#include "support/process.h"

namespace {

// Runs the built program as a child process, gives it a prepared file of monitor commands as
// standard input, and checks the text it prints and its exit status. The helpers build on one
// another: `command` writes the script and assembles the arguments, `program` adds the small test
// ROM with its labels and waits for the exit, and `expect_in_order` walks the collected output. A
// script is fixed before the process starts, so a later command cannot depend on earlier output.
// All files live in the temporary folder `dir_`, and the commands file there is overwritten for
// each process, so one has to finish before the next is prepared.
class MonitorRun : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = make_temp_dir("korvalt_monitor");
        ASSERT_FALSE(dir_.empty());
        ASSERT_TRUE(write_text_file(dir_ + "/empty.img", ""));
    }
    void TearDown() override {
        // rmdir removes an empty folder only, so a file that a new test leaves in dir_ has to be
        // added to this list. Names a test did not create fail to unlink, and that result is
        // ignored.
        for (const char* name : {"empty.img", "commands", "z88.log", "bad.sym", "state.krvs"})
            unlink((dir_ + "/" + name).c_str());
        rmdir(dir_.c_str());
    }

    ProcessCommand command(const std::string& script, std::vector<std::string> arguments) {
        // EXPECT rather than ASSERT: a fatal assertion returns without a value and does not
        // compile in a function that returns one.
        EXPECT_TRUE(write_text_file(dir_ + "/commands", script));
        ProcessCommand c;
        c.argv = {KORVALT_BINARY, "--headless", "--log", dir_ + "/z88.log"};
        c.argv.insert(c.argv.end(), arguments.begin(), arguments.end());
        c.stdin_path = dir_ + "/commands";
        c.timeout_seconds = 60;
        return c;
    }

    // The test program at the prompt with its labels, fed `script`.
    ProcessEnd program(const std::string& script, std::vector<std::string> more = {"--monitor"}) {
        std::vector<std::string> arguments = {"--rom", MONITOR_PROGRAM, "--bank2", dir_ + "/empty.img",
                                              "--symbols", MONITOR_SYMBOLS};
        // `more` replaces the default rather than adding to it: a caller that passes its own list
        // runs without --monitor unless it names it.
        arguments.insert(arguments.end(), more.begin(), more.end());
        const ProcessEnd end = run_process(command(script, arguments));
        // A nonzero exit status passes here, since just the manner of ending is checked; tests
        // that care compare `status` themselves.
        EXPECT_TRUE(end.exited) << end.describe() << "\n" << end.err;
        return end;
    }

    std::string dir_;
};

// Every line of `expected` appears in `out`, in this order.
void expect_in_order(const std::string& out, const std::vector<std::string>& expected) {
    // The search resumes after the end of the previous match, so other output may lie between two
    // expected strings but they cannot share text. A string listed twice, such as "passes: 5\n",
    // has to be printed twice.
    std::size_t at = 0;
    for (const std::string& line : expected) {
        const std::size_t found = out.find(line, at);
        // The fatal assertion leaves this helper but not the test that called it, so one missing
        // string is reported once and the caller's later checks still run.
        ASSERT_NE(found, std::string::npos) << "missing, or out of order: " << line << "\n--- output:\n" << out;
        at = found + line.size();
    }
}

TEST_F(MonitorRun, BreakpointsWithAndWithoutConditions) {
    const ProcessEnd end = program(
        "b inner\n"
        "b loop if A == 3\n"
        "c\n"
        "history 3\n"
        "delete 1\n"
        "c\n"
        "regs\n"
        "info break\n"
        "c\n"
        "c\n");
    EXPECT_EQ(end.status, 0);
    expect_in_order(end.out, {
        "stopped before the first instruction: 0000\tld\tsp,8000h\t; start\n",
        "korvalt> b inner\nbreakpoint 1 at 0045 (inner)\n",
        "breakpoint 2 at 001b (loop) if A == 3\n",
        "korvalt> c\nbreakpoint 1: 0045\tnop\t; inner\n",  // A is 1 at loop: only inner stops
        "001c  loop+1\n003f  outer\n0040  outer+1\n",       // recorded while running threaded
        "korvalt> c\nbreakpoint 2: 001b\tinc\ta\t; loop\n",
        "PC=001b SP=8000 AF=03",
        "2    breakpoint  yes      001b (loop)  A == 3     0       1\n",
        "korvalt> c\nthe run ended: End (or no more keys), exit status 0\n",
        "korvalt> c\nthe run has ended (End (or no more keys)): nothing more runs; run starts it again, quit ends the program\n",
    });
}

// From a pipe, as typed: an empty line runs step, next and continue again, and goes on after
// x and dis; after a comment the repeat stands, after any other command an empty line is
// nothing.
TEST_F(MonitorRun, EmptyLinesRepeatAsAtAPrompt) {
    const ProcessEnd end = program(
        "s 2\n"
        "\n"
        "# a note\n"
        "\n"
        "n\n"
        "\n"
        "b inner\n"
        "c\n"
        "\n"
        "x text 2\n"
        "\n"
        "dis inner 1\n"
        "\n"
        "regs\n"
        "\n");
    EXPECT_EQ(end.status, 0);
    expect_in_order(end.out, {
        "korvalt> s 2\n0000\tld\tsp,8000h\t; start\n0003\tld\ta,20h\t; start+3\n"
        "step: 0005\tout\t(d1h),a\t; start+5\n",
        "korvalt> \n0005\tout\t(d1h),a\t; start+5\n0007\tjr\tmain\t; start+7\n"
        "step: 0018\tld\tb,00h\t; main\n",
        "korvalt> # a note\nkorvalt> \n0018\tld\tb,00h\t; main\n001a\txor\ta\t; main+2\n"
        "step: 001b\tinc\ta\t; loop\n",
        "korvalt> n\nnext: 001c\tcall\touter\t; loop+1\n",
        "korvalt> \nnext: 001f\trst\t10h\t; loop+4\n",
        "korvalt> c\nbreakpoint 1: 0045\tnop\t; inner\n",
        "korvalt> \nbreakpoint 1: 0045\tnop\t; inner\n",  // the loop's next round
        "korvalt> x text 2\n004b  41 42 ",
        "korvalt> \n004d  43 44 ",
        "korvalt> dis inner 1\ninner:\n0045\tnop\t; inner\n",
        "korvalt> \n0046\tld\te,a\t; inner+1\n",
        "korvalt> regs\nPC=0045 SP=7ffa AF=03",
    });
    EXPECT_TRUE(end.out.ends_with("F=-------C\nkorvalt> \nkorvalt> \n")) << end.out;
}

// Conditions are expressions: a breakpoint or watchpoint stops where its expression is not zero,
// and only there; one that cannot be evaluated stops the machine and says why.
TEST_F(MonitorRun, ConditionsAreExpressions) {
    struct Case {
        const char* what;
        std::string script;
        std::vector<std::string> more;  // the command line after the program and its labels
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"&& of two comparisons: A counts the rounds at loop, B is 0 there",
         "b loop if A == 2 && B == 0\nc\nregs\nc\n", {"--monitor"},
         {"breakpoint 1 at 001b (loop) if A == 2 && B == 0\n",
          "korvalt> c\nbreakpoint 1: 001b\tinc\ta\t; loop\n", "PC=001b SP=8000 AF=02",
          "korvalt> c\nthe run ended: End (or no more keys), exit status 0\n"}},
        {"bits, parentheses and a word in memory: every second round once the block is copied",
         "b inner if (A & 1) == 0 && w[7000] == 4241\nc\nregs\nc\nregs\n", {"--monitor"},
         {"korvalt> c\nbreakpoint 1: 0045\tnop\t; inner\n", "PC=0045 SP=7ffa AF=02",
          "korvalt> c\nbreakpoint 1: 0045\tnop\t; inner\n", "PC=0045 SP=7ffa AF=04"}},
        {"a watch with a condition, looked at after the write",
         "watch 7800 if [7800] == 3\nc\nregs\ninfo break\n", {"--monitor"},
         {"watch 1: write at 7800 if [7800] == 3\n", "korvalt> c\nwatch 1: 002b\tld\t(7800h),a wrote 03 over 02 at 7800: ",
          "AF=03", "1    watch  yes      7800 length 1 w  [7800] == 3  0       1\n"}},
        {"conditions that never hold stop nothing",
         "watch 7800 if A > 5\nb inner if A > 5 || [7800] == 9\nc\ninfo break\n", {"--monitor"},
         {"korvalt> c\nthe run ended: End (or no more keys), exit status 0\n",
          "1    watch       yes      7800 length 1 w  A > 5                 0       0\n"
          "2    breakpoint  yes      0045 (inner)     A > 5 || [7800] == 9  0       0\n"}},
        {"--break with an expression", "regs\n", {"--break", "loop if A == 4 && !ZF"},
         {"breakpoint 1: 001b\tinc\ta\t; loop\n", "korvalt> regs\nPC=001b SP=8000 AF=04"}},
        {"reverse-continue goes back to where the watch's condition held, past a write where not",
         "watch 7800 if [7800] == 2 || [7800] == 4\nc\nc\nrc\n", {"--monitor"},
         {"korvalt> c\nwatch 1: 002b\tld\t(7800h),a wrote 04 over 03 at 7800",
          "korvalt> rc\nwatch 1: 002b\tld\t(7800h),a wrote 02 over 01 at 7800"}},
        {"a condition that cannot be evaluated stops and says why", "b loop if A / B\nc\n", {"--monitor"},
         {"korvalt> c\nbreakpoint 1 (its condition failed: division by zero): 001b\tinc\ta\t; loop\n"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ProcessEnd end = program(c.script, c.more);
        EXPECT_EQ(end.status, 0) << end.err;
        expect_in_order(end.out, c.expected);
    }
}

// Each round of the loop calls inner with A = 1 to 5: two breakpoints there with conditions of
// their own, a tbreak, disable and enable, a condition changed and taken away, and an ignore
// count; hits count each time one would stop, the ignored time too.
TEST_F(MonitorRun, SeveralBreakpointsAtOneAddress) {
    const ProcessEnd end = program(
        "b inner if A == 2\n"
        "b inner if A >= 2\n"
        "tbreak outer\n"
        "c\n"
        "c\n"
        "info break\n"
        "disable 1\n"
        "condition 2\n"
        "ignore 2 1\n"
        "c\n"
        "regs\n"
        "condition 1 A == 5\n"
        "enable 1\n"
        "condition 2 A == 1\n"
        "c\n"
        "regs\n"
        "info break\n"
        "c\n");
    EXPECT_EQ(end.status, 0);
    expect_in_order(end.out, {
        "korvalt> b inner if A == 2\nbreakpoint 1 at 0045 (inner) if A == 2\n",
        "korvalt> b inner if A >= 2\nbreakpoint 2 at 0045 (inner) if A >= 2\n",
        "korvalt> tbreak outer\ntbreak 3 at 003f (outer)\n",
        "korvalt> c\ntbreak 3: 003f\tpush\taf\t; outer\n",                   // round 1
        "korvalt> c\nbreakpoint 1, breakpoint 2: 0045\tnop\t; inner\n",      // round 2: both hold
        "korvalt> info break\n"
        "num  type        enabled  address       condition  ignore  hits\n"
        "1    breakpoint  yes      0045 (inner)  A == 2     0       1\n"
        "2    breakpoint  yes      0045 (inner)  A >= 2     0       1\n"
        "korvalt> disable 1\nbreakpoint 1 disabled\n",
        "korvalt> condition 2\nbreakpoint 2: no condition\n",
        "korvalt> ignore 2 1\nbreakpoint 2 passes over the next 1 time\n",
        "korvalt> c\nbreakpoint 2: 0045\tnop\t; inner\n",                      // round 3 passed over
        "korvalt> regs\nPC=0045 SP=7ffa AF=04",
        "korvalt> condition 1 A == 5\nbreakpoint 1 if A == 5\n",
        "korvalt> enable 1\nbreakpoint 1 enabled\n",
        "korvalt> c\nbreakpoint 1: 0045\tnop\t; inner\n",
        "korvalt> regs\nPC=0045 SP=7ffa AF=05",
        "korvalt> info break\n"
        "num  type        enabled  address       condition  ignore  hits\n"
        "1    breakpoint  yes      0045 (inner)  A == 5     0       2\n"
        "2    breakpoint  yes      0045 (inner)  A == 1     0       3\n",
        "korvalt> c\nthe run ended",
    });
}

TEST_F(MonitorRun, NextRunsOverCallRstAndLdir) {
    const ProcessEnd end = program(
        "until loop+1\n"
        "n\n"
        "n\n"
        "until 29\n"
        "n\n"
        "x 7000 4\n"
        "history 3\n"
        "n\n");
    expect_in_order(end.out, {
        "until: 001c\tcall\touter\t; loop+1\n",
        "next: 001f\trst\t10h\t; loop+4\n",    // over outer and inner
        "next: 0020\tld\thl,004bh\t; loop+5\n",  // over the RST's routine
        "until: 0029\tldir\t; loop+e\n",
        "next: 002b\tld\t(7800h),a\t; loop+10\n",
        "7000  41 42 43 44",
        "0023  loop+8\n0026  loop+b\n0029  loop+e\n",  // what ran last, oldest first
        "next: 002e\tld\tc,a\t; loop+13\n",    // an instruction with no call: one step
    });
}

TEST_F(MonitorRun, FinishLeavesTheNestedCallsOneAtATime) {
    // outer pushes AF before it calls inner, so at 0043 the top word of the stack is the saved AF
    // and not a return address. The second finish therefore has to run through the pop and the
    // real return to reach 001F; jumping to the top word would land elsewhere.
    const ProcessEnd end = program(
        "b inner\n"
        "c\n"
        "finish\n"
        "finish\n"
        "step 3\n");
    expect_in_order(end.out, {
        "breakpoint 1: 0045\tnop\t; inner\n",
        "finish: 0043\tpop\taf\t; outer+4\n",  // back in outer, after its call of inner
        "finish: 001f\trst\t10h\t; loop+4\n",  // back in the loop, after the call of outer
        "korvalt> step 3\n001f\trst\t10h\t; loop+4\n0010\tinc\tb\t; rst10\n0011\tret\t; rst10+1\n"
        "step: 0020\tld\thl,004bh\t; loop+5\n",
    });
}

TEST_F(MonitorRun, WatchpointsOnReadsWritesAndWritesTheRomDrops) {
    const ProcessEnd end = program(
        "watch 7000 4\n"
        "c\n"
        "delete 1\n"
        "watch 7800\n"
        "watch 7810 r\n"
        "watch 0100\n"
        "watch text rw\n"
        "c\n"
        "c\n"
        "c\n"
        "c\n"
        "info break\n");
    expect_in_order(end.out, {
        "watch 1: write at 7000 length 4\n",
        // LDIR, stopped after it
        "watch 1: 0029\tldir wrote 41 over 00 at 7000: 002b\tld\t(7800h),a\t; loop+10\n",
        "watch 2: 002b\tld\t(7800h),a wrote 01 over 00 at 7800: 002e\tld\tc,a\t; loop+13\n",
        "watch 3: 002f\tld\ta,(7810h) read 00 at 7810: 0032\tld\ta,c\t; loop+17\n",
        // the ROM kept its byte
        "watch 4: 0033\tld\t(text+b5),a wrote 01 over 00 at 0100 (text+b5): 0036\tcp\t05h\t; loop+1b\n",
        // LDIR's source, in ROM
        "watch 5: 0029\tldir read 41 at 004b (text): 002b\tld\t(7800h),a\t; loop+10\n",
        "2    watch  yes      7800 length 1 w            -          0       1\n"
        "3    watch  yes      7810 length 1 r            -          0       1\n"
        "4    watch  yes      0100 (text+b5) length 1 w  -          0       1\n"
        "5    watch  yes      004b (text) length 1 rw    -          0       1\n",
    });
}

TEST_F(MonitorRun, ErrorsSayWhatIsWrongAndRunNothing) {
    const ProcessEnd end = program(
        "s 5\n"
        "hw\n"
        "frobnicate\n"
        "b nowhere\n"
        "b 12G\n"
        "until 10000\n"
        "step zz\n"
        "x 7000 4 4\n"
        "backtrace 2\n"
        "frame 9\n"
        "frame one\n"
        "up\n"
        "down\n"
        "watch 7800 w r\n"
        "set [zz]=1\n"
        "load " + dir_ + "/no-such-snapshot\n"
        "hw\n");
    EXPECT_EQ(end.status, 0);
    expect_in_order(end.out, {
        "passes: 5\n",
        "korvalt> frobnicate\nunknown command 'frobnicate' (help lists them)\n",
        "korvalt> b nowhere\nunknown symbol 'nowhere'\n",
        "korvalt> b 12G\nbad number '12G'\n",
        "korvalt> until 10000\naddress out of range: '10000' (0000-ffff)\n",
        "korvalt> step zz\nunknown symbol 'zz'\n",
        "korvalt> x 7000 4 4\nusage: x [ADDR] [LEN]\n",
        "korvalt> backtrace 2\nbacktrace takes no argument\n",
        "korvalt> frame 9\nframe: no frame #9 (backtrace shows #0 to #0)\n",
        "korvalt> frame one\nframe: not a frame number: 'one'\n",
        "korvalt> up\nup: #0 is the outermost frame\n",
        "korvalt> down\ndown: #0 is the innermost frame\n",
        "korvalt> watch 7800 w r\nusage: watch ADDR [LEN] [r|w|rw] [if COND]\n",
        "korvalt> set [zz]=1\nunknown symbol 'zz'\n",
        "korvalt> load " + dir_ + "/no-such-snapshot\nload: ",
        "passes: 5\n",  // nothing ran
    });
}

TEST_F(MonitorRun, SymbolFilesWithBadLinesAndTheCommandLine) {
    ASSERT_TRUE(write_text_file(dir_ + "/bad.sym",
                                "outer:\tequ $003f\n"
                                "this is not a label line\n"
                                "0045 inner\n"));
    ProcessEnd end = run_process(command("b inner\nc\n",
        {"--rom", MONITOR_PROGRAM, "--bank2", dir_ + "/empty.img", "--monitor", "--symbols",
         dir_ + "/bad.sym"}));
    EXPECT_EQ(end.status, 0) << end.err;
    EXPECT_NE(end.err.find(dir_ + "/bad.sym:2: expected 'name: equ $1234' or 'ADDRESS NAME'"),
              std::string::npos) << end.err;
    expect_in_order(end.out, {"breakpoint 1: 0045\tnop\t; inner\n"});  // read past the bad line

    struct Case {
        std::vector<std::string> arguments;
        const char* message;
    };
    const Case cases[] = {
        {{"--break", "nowhere"}, "korvalt: --break nowhere: unknown symbol 'nowhere'\n"},
        {{"--break", "10000"}, "korvalt: --break 10000: address out of range: '10000' (0000-ffff)\n"},
        {{"--symbols", dir_ + "/missing.sym"}, "--symbols: cannot read"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> arguments = {"--rom", MONITOR_PROGRAM};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        end = run_process(command("", arguments));
        EXPECT_EQ(end.status, 2) << c.message;
        EXPECT_NE(end.err.find(c.message), std::string::npos) << end.err;
        EXPECT_NE(end.err.find("usage: korvalt"), std::string::npos);
    }
}

TEST_F(MonitorRun, BreakWithoutTheMonitorStopsThereFirst) {
    const ProcessEnd end = program("regs\n", {"--break", "outer"});
    EXPECT_EQ(end.status, 0);
    EXPECT_EQ(end.out.find("breakpoint 1: 003f\tpush\taf\t; outer\n"), 0u) << end.out;
    expect_in_order(end.out, {"PC=003f SP=7ffe AF=01"});
}

TEST_F(MonitorRun, TraceOnAndOffAsF7AndF8) {
    const ProcessEnd end = program("s 2\ntrace on\ns 3\ntrace off\ns 2\n");
    expect_in_order(end.out, {"korvalt> trace on\ntrace on\n", "korvalt> trace off\ntrace off\n"});
    // Only the three instructions stepped while it was on are in the log.
    const std::string log = read_text_file(dir_ + "/z88.log");
    // The numbers in the log count traced instructions, not passes: two had run before the trace
    // was switched on, yet the first entry is 1.
    EXPECT_EQ(log, "1 0005\tout\t(d1h),a\n2 0007\tjr\t0018h\n3 0018\tld\tb,00h\n") << log;
}

TEST_F(MonitorRun, EndOfInputIsQuit) {
    const ProcessEnd end = program("");
    EXPECT_EQ(end.status, 0);
    // The whole output is compared: one prompt, then the newline printed when the input runs out.
    // This is why the other scripts need no quit at their end.
    EXPECT_EQ(end.out, "stopped before the first instruction: 0000\tld\tsp,8000h\t; start\nkorvalt> \n");
}

TEST_F(MonitorRun, SnapshotsSavedAndLoadedAtThePrompt) {
    const std::string state = dir_ + "/state.krvs";
    const ProcessEnd end = program(
        "b inner\n"
        "c\n"
        "save " + state + "\n"
        "delete\n"
        "c\n"
        "load " + state + "\n"
        "regs\n"
        "c\n");
    expect_in_order(end.out, {
        "saved '" + state + "'\n",
        "the run ended",
        "loaded '" + state + "': 0045\tnop\t; inner\n",
        "PC=0045 SP=7ffa AF=0100",
        "the run ended: End (or no more keys), exit status 0\n",  // it runs again from there
    });
}

// save refuses the files of the run as the command line refuses them as outputs: the image
// and the log stay as they were, through another path to them too.
TEST_F(MonitorRun, SaveNeverWritesOverAFileOfTheRun) {
    // The second path goes up from dir_ and back in by its last component, so it names the same
    // log with different text. Comparing path strings would miss it; the files themselves have to
    // be compared.
    const ProcessEnd end = program(
        "save " + dir_ + "/empty.img\n"
        "save " + dir_ + "/../" + dir_.substr(dir_.rfind('/') + 1) + "/z88.log\n"
        "trace on\n"
        "s\n");
    EXPECT_EQ(end.status, 0);
    expect_in_order(end.out, {
        "save: '" + dir_ + "/empty.img' is the same file as --bank2 '" + dir_ + "/empty.img': it would be written over\n",
        "is the same file as --log '" + dir_ + "/z88.log': it would be written over\n",
    });
    EXPECT_EQ(read_text_file(dir_ + "/empty.img"), "");
    // rfind with position 0 tests for a prefix, so the first traced instruction must open the log,
    // with nothing written before it.
    EXPECT_EQ(read_text_file(dir_ + "/z88.log").rfind("1 0000\t", 0), 0u) << "the log goes on";
}

// save and load of a FIFO nobody opens at its other end: SIGTERM and SIGHUP end the run soon
// after, with their status; Ctrl+C (a break-in) gives the command up and the session goes on.
TEST_F(MonitorRun, SaveAndLoadOfAFifoNobodyOpensGiveWayToSignals) {
    const std::string fifo = dir_ + "/fifo";
    struct Case {
        const char* command;
        int signal_number;
    };
    const Case cases[] = {{"save", SIGTERM}, {"load", SIGTERM}, {"save", SIGHUP},
                          {"save", SIGINT}, {"load", SIGINT}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.command) + " with signal " + std::to_string(c.signal_number));
        unlink(fifo.c_str());
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
        const std::string line = std::string(c.command) + " " + fifo;
        Process p = start_process(command(line + "\nregs\n",
            {"--rom", MONITOR_PROGRAM, "--bank2", dir_ + "/empty.img", "--monitor"}));
        ASSERT_GT(p.pid, 0) << p.error;
        // At the command: the prompt has shown it (its line echoed), and it waits on the FIFO.
        for (int i = 0; i < 5000 && output_so_far(p).find("korvalt> " + line) == std::string::npos; ++i)
            usleep(2000);
        usleep(200 * 1000);
        ASSERT_EQ(kill(p.pid, c.signal_number), 0);
        const ProcessEnd end = wait_process(p, 10);
        unlink(fifo.c_str());
        ASSERT_TRUE(end.exited) << end.describe() << "\n" << end.out;
        const std::string what = c.command == std::string("save") ? "save: cannot write snapshot '"
                                                                  : "load: cannot load snapshot '";
        if (c.signal_number == SIGINT) {
            EXPECT_EQ(end.status, 0) << end.err;
            expect_in_order(end.out, {"korvalt> " + line + "\n" + what + fifo +
                                          "': interrupted while waiting for the other end\n",
                                      "korvalt> regs\nPC=0000"});
        } else {
            EXPECT_EQ(end.status, 128 + c.signal_number) << end.out;
            expect_in_order(end.out, {what + fifo + "': stopped while waiting for the other end\n"});
        }
    }
}

// Ctrl+C while the machine runs breaks into the monitor; a second within a second ends the run.
TEST_F(MonitorRun, CtrlCBreaksInAndTwiceEndsTheRun) {
    for (const bool twice : {false, true}) {
        // Twice: the first stops the spin and the next c runs it again, into the second.
        Process p = start_process(command(twice ? "set PC=spin\nc\nc\nregs\n" : "set PC=spin\nc\nregs\n",
            {"--rom", MONITOR_PROGRAM, "--bank2", dir_ + "/empty.img", "--monitor", "--symbols",
             MONITOR_SYMBOLS}));
        ASSERT_GT(p.pid, 0) << p.error;
        usleep(1500 * 1000);  // at the prompt, then spinning
        kill(p.pid, SIGINT);
        if (twice) {
            // The pause gives the program time to handle the first signal and read the next c, and
            // still keeps the second signal well inside the one-second window.
            usleep(100 * 1000);
            kill(p.pid, SIGINT);
        }
        const ProcessEnd end = wait_process(p, 30);
        ASSERT_TRUE(end.exited) << end.describe();
        if (twice) {
            // 130 is 128 plus 2, the number of SIGINT, the shell convention for a program ended by
            // Ctrl+C.
            EXPECT_EQ(end.status, 130) << end.out;
            EXPECT_EQ(end.out.find("korvalt> regs"), std::string::npos) << "regs never came: " << end.out;
        } else {
            EXPECT_EQ(end.status, 0) << end.err;
            // The signal can land on any instruction of the spin, so the last digit of the address
            // is left open, and "; spin" also matches a label with an offset.
            expect_in_order(end.out, {"korvalt> c\ninterrupted: 004", "; spin", "korvalt> regs\nPC=004"});
        }
    }
}

// Back and forth in a traced run of the demo, typed keys, beeps and the sieve: the log, the
// screen, the speaker record and the key record are those of a run without the monitor.
TEST_F(MonitorRun, GoingBackAndOnLeavesTheOutputsOfARunThatNeverWentBack) {
    const std::string keys = "{F7}Hi{Enter}{F8}{F2}{F7}{F3}x";
    auto outputs = [&](const std::string& name) {
        return std::vector<std::string>{"--screenshot", dir_ + "/" + name + ".png", "--speaker-log",
                                        dir_ + "/" + name + ".speaker", "--record-keys",
                                        dir_ + "/" + name + ".keys"};
    };
    std::vector<std::string> straight = {"--demo", "--keys", keys};
    for (const std::string& o : outputs("straight")) straight.push_back(o);
    ProcessCommand plain = command("", straight);
    plain.argv[3] = dir_ + "/straight.log";
    const ProcessEnd first = run_process(plain);
    ASSERT_EQ(first.status, 0) << first.err;

    std::vector<std::string> monitored = {"--demo", "--monitor", "--symbols", DEMO_SYMBOLS, "--keys", keys};
    for (const std::string& o : outputs("monitored")) monitored.push_back(o);
    ProcessCommand session = command(
        "b draw_banner\n"
        "c\n"
        "c\n"
        "rs #500\n"
        "goto 1000\n"
        "rc\n"
        "delete\n"
        "c\n"       // to the end: a replay up to the furthest pass, then live
        "rs #300000\n"
        "last-write cur_col\n"
        "c\n",      // to the end again, all of it a replay
        monitored);
    session.argv[3] = dir_ + "/monitored.log";
    const ProcessEnd second = run_process(session);
    ASSERT_EQ(second.status, 0) << second.err;
    expect_in_order(second.out, {"korvalt> rs #500\nreverse-step: ", "korvalt> goto 1000\npass 1000: ",
                                 "korvalt> rc\nbreakpoint 1: c6fe", "the run ended: End",
                                 "korvalt> last-write cur_col\nlast-write: wrote ", " at 6001 (cur_col) in pass ",
                                 "the run ended: End"});
    for (const char* kind : {"log", "png", "speaker", "keys"}) {
        const std::string a = read_text_file(dir_ + "/straight." + kind);
        const std::string b = read_text_file(dir_ + "/monitored." + kind);
        EXPECT_FALSE(a.empty()) << kind;
        EXPECT_TRUE(a == b) << kind << ": " << a.size() << " and " << b.size() << " bytes";
    }
    for (const std::string name : {"straight", "monitored"})
        for (const char* kind : {"log", "png", "speaker", "keys"}) unlink((dir_ + "/" + name + "." + kind).c_str());
}

// --rewind: the run goes at once, and at its end there is all of it to go back through.
TEST_F(MonitorRun, RewindRunsAtOnceAndHoldsTheRun) {
    const ProcessEnd end = run_process(command("info time\nrs #10\ninfo time\nlast-write c000\n",
                                               {"--demo", "--rewind", "--keys", "ab"}));
    EXPECT_EQ(end.status, 0) << end.err;
    EXPECT_EQ(end.out.find("the run ended: End"), 0u) << end.out;
    const std::size_t first = end.out.find("korvalt> info time\npass ");
    ASSERT_NE(first, std::string::npos) << end.out;
    const uint64_t last = std::stoull(end.out.substr(first + 24));
    expect_in_order(end.out, {"; held from pass 0 to " + std::to_string(last),
                              "korvalt> rs #10\nreverse-step: ",
                              "korvalt> info time\npass " + std::to_string(last - 10) + " (replaying)",
                              "korvalt> last-write c000\nlast-write: c000 is not RAM: nothing writes there\n"});
}

// On the demo typing "Hi": a condition on its variables passes over the H and stops at the i,
// and the displays follow every stop.
TEST_F(MonitorRun, TheDemoWithAConditionAndDisplays) {
    const ProcessEnd end = run_process(command(
        "b handle_key if [cur_col] == 1 && A == 69\n"
        "display [cur_col]\n"
        "display A\n"
        "c\n"
        "n\n"
        "undisplay 1\n"
        "c\n"
        "p cur_col+1\n"
        "info symbol cur_col+1\n",
        {"--demo", "--monitor", "--symbols", DEMO_SYMBOLS, "--keys", "Hi{Enter}"}));
    EXPECT_EQ(end.status, 0) << end.err;
    expect_in_order(end.out, {
        "breakpoint 1 at c567 (handle_key) if [cur_col] == 1 && A == 69\n",
        "korvalt> display [cur_col]\n1: [cur_col] = 0xff 255\n",
        "korvalt> c\nbreakpoint 1: c567\tcp\t20h\t; handle_key\n1: [cur_col] = 0x01 1\n2: A = 0x69 105 'i'\n",
        "korvalt> n\nnext: c569\t", "\n1: [cur_col] = 0x01 1\n2: A = 0x69 105 'i'\nkorvalt> ",
        "korvalt> c\nthe run ended: End (or no more keys), exit status 0\n",
        "korvalt> p cur_col+1\n0x6002 24578 (font_window)\n",
        "korvalt> info symbol cur_col+1\nfont_window in RAM\n",
    });
}

// run starts the machine again as the run began, from the images or from the snapshot it was
// started with, the keys typed again from the first: mid-run and after the end, the same stops
// with the same registers and call stack, the breakpoint kept with its hits from 0, and the log
// begun afresh.
TEST_F(MonitorRun, RunStartsAgainWithTheSameStops) {
    const std::string state = dir_ + "/state.krvs";
    const ProcessEnd saved = run_process(command("", {"--demo", "--max-passes", "20000", "--save-state", state}));
    ASSERT_EQ(saved.status, 0) << saved.err;
    struct Case {
        const char* what;
        std::vector<std::string> arguments;
        long lines;  // what a start prints
    };
    const Case cases[] = {
        {"from the images", {}, 15},
        // The calls made before the snapshot are not known, and bt says so.
        {"from a snapshot", {"--load-state", state}, 16},
    };
    const std::string stops = "info break\nc\nregs\nbt\nc\nregs\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> arguments = {"--demo", "--monitor", "--break", "handle_key", "--symbols",
                                              DEMO_SYMBOLS, "--keys", "Hi{Enter}"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        const ProcessEnd end = run_process(command(
            stops + "run\n" + stops + "disable\nc\nc\nenable\nrun\n" + stops + "trace on\ns 2\nrun\ntrace on\ns 2\n",
            arguments));
        EXPECT_EQ(end.status, 0) << end.err;
        // What each start printed up to the next run (or disable, or trace on).
        std::vector<std::string> starts;
        for (std::size_t at = end.out.find("stopped before the first instruction"); at != std::string::npos;
             at = end.out.find("stopped before the first instruction", at + 1)) {
            const std::size_t stop = std::min({end.out.find("korvalt> run\n", at), end.out.find("korvalt> disable\n", at),
                                               end.out.find("korvalt> trace on\n", at)});
            starts.push_back(end.out.substr(at, stop - at));
        }
        ASSERT_EQ(starts.size(), 4u) << end.out;
        EXPECT_NE(starts[0].find("breakpoint 1: c567\tcp\t20h\t; handle_key\n"), std::string::npos) << end.out;
        EXPECT_NE(starts[0].find("0       0\n"), std::string::npos) << "hits 0 at the start: " << end.out;
        EXPECT_EQ(std::count(starts[0].begin(), starts[0].end(), '\n'), c.lines) << starts[0];
        EXPECT_NE(starts[0].find("korvalt> bt\n#0 c567 (handle_key)\n#1 c567 (handle_key) called from "),
                  std::string::npos) << "a call stack of one frame: " << starts[0];
        EXPECT_EQ(starts[1], starts[0]) << "mid-run";
        EXPECT_EQ(starts[2], starts[0]) << "after the end";
        expect_in_order(end.out, {
            "korvalt> c\nthe run ended: End (or no more keys), exit status 0\n",
            "korvalt> c\nthe run has ended (End (or no more keys)): nothing more runs; run starts it again, "
            "quit ends the program\n",
        });
        // The log holds what the last start traced only, as a run that traced from its start.
        const std::string log = read_text_file(dir_ + "/z88.log");
        EXPECT_EQ(log.rfind("1 ", 0), 0u) << log;
        const ProcessEnd fresh = run_process(command("trace on\ns 2\n", arguments));
        EXPECT_EQ(fresh.status, 0) << fresh.err;
        EXPECT_EQ(log, read_text_file(dir_ + "/z88.log"));
    }
}

TEST_F(MonitorRun, TheDemoWithItsLabels) {
    const ProcessEnd end = run_process(command(
        "b draw_banner\n"
        "c\n"
        "dis draw_banner 2\n"
        "finish\n"
        "screen\n"
        "mem\n",
        {"--demo", "--monitor", "--symbols", DEMO_SYMBOLS}));
    EXPECT_EQ(end.status, 0) << end.err;
    expect_in_order(end.out, {
        "breakpoint 1 at c6fe (draw_banner)\n",
        "breakpoint 1: c6fe\t",
        "draw_banner:\nc6fe\t",
        "finish: ",
        "korvalt> screen\n",
        "c000-ffff segment 3 bank 01  ROM 04000\n",
    });
}

}  // namespace
