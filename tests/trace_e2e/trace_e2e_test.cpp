// The trace log of a whole headless run: a program that makes OZ calls and waits for keys,
// traced on, off and on again with F7 and F8, and ended by q while it runs.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/process.h"

namespace {

struct Line {
    bool instruction;   // "N addr\ttext", or an OZ call record
    unsigned long number;
    std::string text;   // the whole line
};

std::vector<Line> read_log(const std::string& path) {
    std::ifstream in(path);
    std::vector<Line> lines;
    const std::regex instruction(R"(^(\d+) [0-9a-f]{4}\t.*$)");
    std::string text;
    while (std::getline(in, text)) {
        std::smatch m;
        if (std::regex_match(text, m, instruction))
            lines.push_back({true, std::stoul(m[1]), text});
        else
            lines.push_back({false, 0, text});
    }
    return lines;
}

// The test program run headless with these arguments; its exit status, or -1 when it did not
// exit by itself.
int run(const std::vector<std::string>& arguments) {
    ProcessCommand command;
    command.argv = {KORVALT_BINARY, "--headless", "--rom", TRACE_PROGRAM, "--bank2", "/dev/null"};
    command.argv.insert(command.argv.end(), arguments.begin(), arguments.end());
    command.timeout_seconds = 60;
    const ProcessEnd end = run_process(command);
    if (!end.exited) ADD_FAILURE() << "korvalt: " << end.describe() << "\n" << end.err;
    return end.exited ? end.status : -1;
}

class TracedRun : public ::testing::Test {
protected:
    void SetUp() override {
        // Each test runs as its own process, maybe at the same time as the others: own log.
        log_path_ = ::testing::TempDir() + "trace_e2e_" +
                    ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".log";
        std::ofstream(log_path_) << "an old log that must be gone\n";
        // x at the first key wait, then tracing on; y and F8 arrive while traced; z untraced;
        // F7 again, and q typed 100 passes later, while the program spins.
        ASSERT_EQ(run({"--log", log_path_, "--keys", "x{F7}y{F8}z{F7}{After 100}q"}), 0);
        lines_ = read_log(log_path_);
        ASSERT_FALSE(lines_.empty());
    }
    std::string log_path_;
    std::vector<Line> lines_;
};

TEST_F(TracedRun, OldLogIsGoneAndNumberingStartsAtOne) {
    EXPECT_EQ(lines_.front().text, "1 0043\trst\t20h");
}

TEST_F(TracedRun, NumbersRunOnAcrossTheGapAndRepeatOnlyForTheKeyWait) {
    unsigned long last = 0;
    int repeated = 0;
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        if (!lines_[i].instruction) continue;
        if (lines_[i].number == last) {
            // The key wait writes the CALL's line again, then names the call.
            ++repeated;
            EXPECT_EQ(lines_[i].text, lines_[i - 1].text);
            EXPECT_NE(lines_[i].text.find("call\tc4d2h"), std::string::npos) << lines_[i].text;
            ASSERT_LT(i + 1, lines_.size());
            EXPECT_EQ(lines_[i + 1].text, "Rst 20h");
        } else {
            EXPECT_EQ(lines_[i].number, last + 1) << "at log line " << i + 1;
        }
        last = lines_[i].number;
    }
    EXPECT_EQ(repeated, 2);  // the waits that took y and F8; the one that took F7 was untraced
}

TEST_F(TracedRun, EveryRst20hIsFollowedByItsCallRecord) {
    std::vector<std::string> records;
    for (std::size_t i = 0; i + 1 < lines_.size(); ++i)
        if (lines_[i].instruction && lines_[i].text.find("\trst\t20h") != std::string::npos) {
            EXPECT_FALSE(lines_[i + 1].instruction) << lines_[i].text;
            records.push_back(lines_[i + 1].text);
        }
    const std::vector<std::string> one_round_after_f7 = {
        "Write character to standard output: 00h",  // F7 hands 0 to the program
        "Alter screen info", "rst 20"};
    const std::vector<std::string> one_round_after_y = {
        "Write character to standard output: 'y'", "Alter screen info", "rst 20"};
    ASSERT_GE(records.size(), 6u);
    EXPECT_EQ(std::vector<std::string>(records.begin(), records.begin() + 3), one_round_after_f7);
    EXPECT_EQ(std::vector<std::string>(records.begin() + 3, records.begin() + 6), one_round_after_y);
}

TEST_F(TracedRun, QuitKeyEndsTheRunAtTheTraceHook) {
    // The last record is the line of the instruction that q kept from running; the second F7
    // period holds the passes 0 to 100 after the key was taken: 101 lines.
    ASSERT_TRUE(lines_.back().instruction);
    std::size_t start = lines_.size();
    while (start > 0 && lines_[start - 1].text != "Rst 20h") --start;
    std::size_t traced = 0;
    for (std::size_t i = start; i < lines_.size(); ++i) traced += lines_[i].instruction;
    EXPECT_EQ(traced, 101u);
    EXPECT_NE(lines_.back().text.find("djnz"), std::string::npos) << lines_.back().text;
}

TEST(TraceLogUntraced, LogIsCreatedEmptyWhenTracingNeverStarts) {
    const std::string path = ::testing::TempDir() + "trace_e2e_untraced.log";
    std::ofstream(path) << "old contents\n";
    ASSERT_EQ(run({"--log", path, "--keys", "abc"}), 0);
    std::ifstream in(path);
    std::stringstream contents;
    contents << in.rdbuf();
    EXPECT_EQ(contents.str(), "");
}

}  // namespace
