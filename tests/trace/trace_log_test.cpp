// trace_log_test.cpp: what the trace hooks leave in the log file.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "trace/trace.h"
#include "trace/trace_fixture.h"

namespace {

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class TraceLogTest : public ::testing::Test {
protected:
    void SetUp() override {
        ram_for_trace();  // the trace off, nothing traced yet, nothing buffered
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        path_ = ::testing::TempDir() + "korvalt_" + test->name() + ".log";
        ASSERT_TRUE(trace_open(path_.c_str()));
    }
    void TearDown() override {
        trace_close();
        std::remove(path_.c_str());
    }
    // Everything written so far, as the file holds it once the log is closed.
    std::string closed_log() {
        trace_close();
        return read_file(path_);
    }
    std::string path_;
};

TEST_F(TraceLogTest, NumbersLinesOnlyWhileOnAndNeverRestarts) {
    poke(0x1234, {0x3E, 0x05, 0x00});  // ld a,05h; nop
    trace_instruction(0x1234);  // off: nothing
    emu.trace.trace_on = true;
    trace_instruction(0x1234);
    trace_instruction(0x1236);
    emu.trace.trace_on = false;
    trace_instruction(0x1234);
    trace_instruction(0x1236);
    emu.trace.trace_on = true;
    trace_instruction(0x1236);
    EXPECT_EQ(emu.trace.traced_count, 3u);
    EXPECT_STREQ(emu.trace.trace_line, "1236\tnop");
    EXPECT_EQ(closed_log(), "1 1234\tld\ta,05h\n2 1236\tnop\n3 1236\tnop\n");
}

TEST_F(TraceLogTest, CountWrapsAfter32Bits) {
    poke(0x0000, {0x00});
    emu.trace.traced_count = 4294967294u;
    emu.trace.trace_on = true;
    for (int i = 0; i < 3; ++i) trace_instruction(0x0000);
    EXPECT_EQ(closed_log(), "4294967295 0000\tnop\n0 0000\tnop\n1 0000\tnop\n");
}

TEST_F(TraceLogTest, KeyWaitRepeatsTheCallLineAndNamesTheCall) {
    poke(0x1000, {0xCD, 0xD2, 0xC4});  // the ROM's key-read call
    emu.trace.traced_count = 41;
    trace_key_wait(0x1001);  // off: nothing
    emu.trace.trace_on = true;
    trace_instruction(0x1000);
    trace_key_wait(0x1001);
    EXPECT_EQ(emu.trace.traced_count, 42u);
    EXPECT_EQ(closed_log(), "42 1000\tcall\tc4d2h\n42 1000\tcall\tc4d2h\nRst 20h\n");
}

TEST_F(TraceLogTest, Rst20LinesAreFollowedByTheCallRecord) {
    poke(0x2000, {0xE7, 0x06, 0xD4});  // Alter screen info
    poke(0x2003, {0xE7, 0x27});        // write the character in A
    poke(0x2005, {0xE7, 0x09, 0x6E});  // a group code without an entry
    poke(0x2008, {0xC7});              // another restart: no record
    poke(0xFFFF, {0xE7, 0x0C, 0x1C});  // code and second byte past the wrap
    emu.cpu.AF = 0x5A00;
    emu.trace.trace_on = true;
    trace_instruction(0x2000);
    trace_instruction(0x2003);
    trace_instruction(0x2005);
    trace_instruction(0x2008);
    trace_instruction(0xFFFF);
    EXPECT_EQ(closed_log(),
              "1 2000\trst\t20h\nAlter screen info\n"
              "2 2003\trst\t20h\nWrite character to standard output: 'Z'\n"
              "3 2005\trst\t20h\nrst 20\n"
              "4 2008\trst\t0\n"
              "5 ffff\trst\t20h\nRebind streams\n");
}

TEST_F(TraceLogTest, CallRecordsToTheLogKeepTheirPlaceAmongLines) {
    poke(0x0000, {0x00});
    emu.trace.trace_on = true;
    trace_instruction(0x0000);
    trace_oz_call(0x06, 0xD8, trace_host.log);
    trace_instruction(0x0000);
    EXPECT_EQ(closed_log(), "1 0000\tnop\nBleep\n2 0000\tnop\n");
}

TEST_F(TraceLogTest, OpeningEmptiesAnExistingLog) {
    trace_close();
    {
        std::ofstream old(path_);
        old << "a log from an earlier run\n";
    }
    ASSERT_TRUE(trace_open(path_.c_str()));
    EXPECT_EQ(closed_log(), "");
}

TEST_F(TraceLogTest, OpeningFailsWhereNoFileCanBe) {
    EXPECT_FALSE(trace_open((::testing::TempDir() + "no/such/folder/z88.log").c_str()));
    EXPECT_EQ(trace_host.log, nullptr);
}

// Far more than the buffer holds: every line must reach the file, in order, once closed.
TEST_F(TraceLogTest, EveryBufferedLineReachesTheFile) {
    poke(0x4000, {0xDD, 0x36, 0x05, 0x20, 0xC3, 0x00, 0x40});  // ld (ix+05h),20h; jp 4000h
    emu.trace.trace_on = true;
    constexpr int kLines = 200000;
    for (int i = 0; i < kLines; ++i) trace_instruction(i % 2 ? 0x4004 : 0x4000);
    const std::string log = closed_log();
    ASSERT_GT(log.size(), kTraceBufferSize * 3);
    std::istringstream in(log);
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        const std::string text = number % 2 ? "4000\tld\t(ix+05h),20h" : "4004\tjp\t4000h";
        ASSERT_EQ(line, std::to_string(number) + " " + text);
    }
    EXPECT_EQ(number, kLines);
}

// A program that ends without closing the log still leaves the buffered lines in it.
TEST_F(TraceLogTest, LogIsCompleteAfterAnExitWithoutClose) {
    poke(0x0000, {0x00});
    EXPECT_EXIT(
        {
            emu.trace.trace_on = true;
            trace_instruction(0x0000);
            trace_instruction(0x0000);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(read_file(path_), "1 0000\tnop\n2 0000\tnop\n");
}

}  // namespace
