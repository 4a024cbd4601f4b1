// stack_test.cpp: backtrace on small programs (programs/stack.asm) that call, nest, take an
// RST and an interrupt, return on a condition or through an address they pushed, drop a
// return address or move SP, and recurse past the stack's bound. Each runs fast (continue to
// a breakpoint, the stop map and the threaded stretches) and stepwise (a watchpoint makes
// every pass one slice): both must show the same frames.
#include <gtest/gtest.h>

#include <unistd.h>

#include <sstream>
#include <string>
#include <vector>

#include "support/files.h"
#include "support/process.h"

namespace {

// Each case goes through one path: a command script is written for the monitor, a fresh process
// runs it, its standard output is filtered down to frame and print lines, and the result is
// compared as one string. The expected text does not depend on the mode, so the fast and the
// stepwise run of a case are held to the same answer.
struct StackCase {
    const char* name;
    const char* start;   // the program's label
    const char* script;  // after PC is set there
    // A std::string, not a literal, because the recursion case builds its text at run time.
    std::string frames;  // every line backtrace printed, in order
};

// The lines of backtrace's output (frames, and its notes after them), of frame, up and down,
// and of print.
std::string frame_lines(const std::string& out) {
    std::istringstream in(out);
    std::string line, frames;
    // Selection is by prefix alone, so any other output of the monitor is dropped, and getline's
    // stripped newline is put back to match the expected text.
    while (std::getline(in, line))
        if (line.starts_with("#") || line.starts_with("... ") || line.starts_with("0x")) frames += line + '\n';
    return frames;
}

// Expected text for 300 nested calls of two stack bytes each. The newest return address lies at
// 7da8 and the oldest kept, n = 256, at 7da8 + 2 * 255 = 7fa6. The 44 older ones fill the 88 bytes
// up to 7ffe, where the first call pushed.
std::string deep_frames() {
    std::string frames = "#0 00dd (deepest_stop)\n";
    for (int n = 1; n <= 256; ++n) {
        char line[96];
        std::snprintf(line, sizeof line, "#%d 00d3 (recurse) called from 00d8 (recurse+5), sp %04x\n",
                      n, 0x7da8 + 2 * (n - 1));
        frames += line;
    }
    // The last line belongs to the second backtrace: once the recursion has unwound, only #0 is
    // left.
    return frames + "... 44 outer frames not kept (the stack keeps 256)\n" + "#0 00d2 (deep_done)\n";
}

class MonitorStack : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = make_temp_dir("korvalt_stack");
        ASSERT_FALSE(dir_.empty());
        // A file of no bytes, given to the program as --bank2.
        ASSERT_TRUE(write_text_file(dir_ + "/empty.img", ""));
    }
    void TearDown() override {
        // rmdir removes only an empty directory, so every file a run leaves there has to be in
        // this list.
        for (const char* name : {"empty.img", "commands", "z88.log"}) unlink((dir_ + "/" + name).c_str());
        rmdir(dir_.c_str());
    }

    // Returns what the program wrote to standard output. The checks are EXPECT, since gtest's
    // ASSERT macros need a function returning void.
    std::string run(const std::string& script) {
        // Overwritten on each call, so one directory serves all the runs of a test.
        EXPECT_TRUE(write_text_file(dir_ + "/commands", script));
        ProcessCommand c;
        c.argv = {KORVALT_BINARY, "--headless", "--log", dir_ + "/z88.log", "--rom", STACK_PROGRAM,
                  "--bank2", dir_ + "/empty.img", "--symbols", STACK_SYMBOLS, "--monitor"};
        c.stdin_path = dir_ + "/commands";
        c.timeout_seconds = 60;
        const ProcessEnd end = run_process(c);
        // Only a normal exit is asked for, not a particular status; standard error appears just in
        // the failure message.
        EXPECT_TRUE(end.exited) << end.describe() << "\n" << end.err;
        return end.out;
    }

    std::string dir_;
};

// The sp of a frame is the stack address holding its return address. In "nested", leaf's is 7ffa,
// so after up, print gives SP as 7ffa + 2 = 7ffc, the value once leaf has returned, and PC as
// 0057, the call itself.
TEST_F(MonitorStack, BacktraceFollowsCallsAndReturnsBySp) {
    // One string holds the output of the whole script, so numbering restarts at #0 with a second
    // bt. In the reverse-step case, three steps back from 005d pass 005c and 0057 and end at 0056,
    // before leaf was called, so its frame must be gone.
    const StackCase cases[] = {
        {"one CALL", "one_call", "b leaf_stop\nc\nbt\n",
         "#0 005d (leaf_stop)\n"
         "#1 005c (leaf) called from 004b (one_call+3), sp 7ffe\n"},
        {"nested CALLs, newest first", "nested", "b leaf_stop\nc\nbt\n",
         "#0 005d (leaf_stop)\n"
         "#1 005c (leaf) called from 0057 (middle+1), sp 7ffa\n"
         "#2 0056 (middle) called from 0052 (nested+3), sp 7ffe\n"},
        {"up, down: print reads PC and SP of the frame selected, and a run selects #0", "nested",
         "b leaf_stop\nc\nup\np pc\np sp\nup\np sp\ndown 2\np pc\nup 2\nstep\np pc\n",
         "#1 005c (leaf) called from 0057 (middle+1), sp 7ffa\n"
         "0x57 87 'W'\n"
         "0x7ffc 32764\n"
         "#2 0056 (middle) called from 0052 (nested+3), sp 7ffe\n"
         "0x8000 32768\n"
         "#0 005d (leaf_stop)\n"
         "0x5d 93 ']'\n"
         "#2 0056 (middle) called from 0052 (nested+3), sp 7ffe\n"
         "0x5a 90 'Z'\n"},  // the step ran from #0: back in middle, after its call
        {"an RST is a call", "by_rst", "b rst08_stop\nc\nbt\n",
         "#0 0009 (rst08_stop)\n"
         "#1 0008 (rst08) called from 0065 (middle_rst), sp 7ffc\n"
         "#2 0065 (middle_rst) called from 0061 (by_rst+3), sp 7ffe\n"},
        {"an interrupt inside a routine, and its RETI", "interrupted", "b irq_stop\nc\nbt\nfinish\nbt\n",
         "#0 0039 (irq_stop)\n"
         "#1 0038 (irq) interrupt at 007d (wait_loop+1), sp 7ffc\n"
         "#2 007a (waiter) called from 0076 (interrupted+f), sp 7ffe\n"
         "#0 007d (wait_loop+1)\n"
         "#1 007a (waiter) called from 0076 (interrupted+f), sp 7ffe\n"},
        {"RET cc not taken keeps the frame, taken pops it", "ret_cc",
         "b cc_not_taken\nb leaf_stop\nc\nbt\nc\nbt\n",
         "#0 008d (cc_not_taken)\n"
         "#1 008b (cc_routine) called from 0084 (ret_cc+3), sp 7ffe\n"
         "#0 005d (leaf_stop)\n"
         "#1 005c (leaf) called from 0087 (ret_cc+6), sp 7ffe\n"},
        {"PUSH; RET pops nothing", "push_ret", "b pushed_stop\nc\nbt\n",
         "#0 009b (pushed_stop)\n"
         "#1 0095 (pusher) called from 0091 (push_ret+3), sp 7ffe\n"},
        {"a return address dropped with POP", "pop_drop", "b dropped_stop\nb leaf_stop\nc\nbt\nc\nbt\n",
         "#0 00a8 (dropped_stop)\n"
         "#1 dropped: 00a3 (dropper) called from 009f (pop_drop+3), sp 7ffe\n"
         "#0 005d (leaf_stop)\n"
         "#1 005c (leaf) called from 00a8 (dropped_stop), sp 7ffe\n"
         "#2 dropped: 00a3 (dropper) called from 009f (pop_drop+3), sp 7ffe\n"},
        {"LD SP to a stack below", "sp_below", "b leaf_stop\nc\nbt\n",
         "#0 005d (leaf_stop)\n"
         "#1 005c (leaf) called from 00b6 (switcher+3), sp 5ffe\n"
         "#2 00b3 (switcher) called from 00af (sp_below+3), sp 7ffe\n"},
        {"LD SP back above a frame drops it", "sp_back", "b leaf_stop\nc\nbt\n",
         "#0 005d (leaf_stop)\n"
         "#1 005c (leaf) called from 00c4 (rewinder+3), sp 7ffe\n"
         "#2 dropped: 00c1 (rewinder) called from 00bd (sp_back+3), sp 7ffe\n"},
        {"going back puts back the stack of that moment", "nested",
         "b leaf_stop\nc\nreverse-step 3\nbt\nc\nbt\n",
         "#0 0056 (middle)\n"
         "#1 0056 (middle) called from 0052 (nested+3), sp 7ffe\n"
         "#0 005d (leaf_stop)\n"
         "#1 005c (leaf) called from 0057 (middle+1), sp 7ffa\n"
         "#2 0056 (middle) called from 0052 (nested+3), sp 7ffe\n"},
        {"recursion past the bound, and back out of it", "deep", "b deepest_stop\nb deep_done\nc\nbt\nc\nbt\n",
         deep_frames()},
    };
    for (const StackCase& c : cases) {
        for (const bool stepwise : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (stepwise ? ", stepwise" : ", fast"));
            // PC is set after "until bound" has run, and the watchpoint comes before the script so
            // that it covers the first continue.
            const std::string out = run(std::string("until bound\nset PC=") + c.start + "\n" +
                                        (stepwise ? "watch 4000\n" : "") + c.script);
            // The output is cut at 4000 characters because the recursion case alone prints over
            // 256 lines.
            EXPECT_EQ(c.frames, frame_lines(out)) << out.substr(0, 4000);
        }
    }
}

}  // namespace
