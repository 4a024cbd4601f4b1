// whole_file_test.cpp: files read up to a size; output files written whole: beside the target
// and renamed, through a symbolic link to the file it names, in place on a device, and never
// left half-made.
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "platform/whole_file.h"

namespace {

namespace fs = std::filesystem;

std::string read_all(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class WholeFileTest : public testing::Test {
protected:
    void SetUp() override {
        // One folder a test: ctest runs them side by side.
        dir = fs::path(testing::TempDir()) /
              (std::string("whole_file_") + testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    // Writes `text` to `path` (write_whole_file; a WholeFile left uncommitted when `commit` is
    // false); the reason when it fails.
    std::string write(const fs::path& path, const std::string& text, bool commit = true) {
        std::string reason;
        if (commit) return write_whole_file(path.string(), text, reason) ? "" : reason;
        WholeFile file;
        if (!file.open(path.string(), reason)) return reason;
        std::fputs(text.c_str(), file.stream());
        return {};
    }
    std::size_t entries() const {
        return std::size_t(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
    }

    fs::path dir;
};

TEST_F(WholeFileTest, ReplacesTheFileKeepingItsModeAndLeavesNothingBeside) {
    std::ofstream(dir / "out") << "old";
    fs::permissions(dir / "out",
                    fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(write(dir / "out", "new"), "");
    EXPECT_EQ(read_all(dir / "out"), "new");
    EXPECT_EQ(fs::status(dir / "out").permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(entries(), 1u);
}

TEST_F(WholeFileTest, AFileNotCommittedLeavesTheOldOneAndNoTemporary) {
    std::ofstream(dir / "out") << "old";
    EXPECT_EQ(write(dir / "out", "half", false), "");
    EXPECT_EQ(read_all(dir / "out"), "old");
    EXPECT_EQ(entries(), 1u);
    EXPECT_EQ(write(dir / "new", "half", false), "");
    EXPECT_FALSE(fs::exists(dir / "new"));
    EXPECT_EQ(entries(), 1u);
}

// A link stays a link: the file it names is the one replaced.
TEST_F(WholeFileTest, ALinkIsFollowed) {
    fs::create_directory(dir / "real");
    std::ofstream(dir / "real" / "target") << "old";
    fs::create_symlink("real/target", dir / "link");
    EXPECT_EQ(write(dir / "link", "new"), "");
    EXPECT_TRUE(fs::is_symlink(dir / "link"));
    EXPECT_EQ(read_all(dir / "real" / "target"), "new");
    EXPECT_EQ(entries(), 2u);
}

// Devices are written as they are: /dev/null takes it, /dev/full fails it at the commit, and
// neither is replaced by a file.
TEST_F(WholeFileTest, DevicesAreWrittenInPlace) {
    EXPECT_EQ(write("/dev/null", "x"), "");
    EXPECT_FALSE(write("/dev/full", "x").empty());
    struct stat info {};
    ASSERT_EQ(stat("/dev/full", &info), 0);
    EXPECT_TRUE(S_ISCHR(info.st_mode));
}

TEST_F(WholeFileTest, TheStartCheckFindsWhatTheWriteWouldMeet) {
    fs::create_directory(dir / "folder");
    std::ofstream(dir / "plain") << "x";
    struct Case {
        fs::path path;
        bool writable;
    };
    const Case cases[] = {
        {dir / "new.png", true},          {dir / "plain", true},
        {"/dev/null", true},              {dir / "folder", false},
        {dir / "missing" / "x.png", false}, {dir / "plain" / "x.png", false},
        {"/proc/x.png", false},
    };
    for (const Case& c : cases) {
        std::string reason;
        EXPECT_EQ(can_write_whole_file(c.path.string(), reason), c.writable) << c.path << reason;
        EXPECT_EQ(reason.empty(), c.writable) << c.path;
    }
    EXPECT_EQ(entries(), 2u) << "the check leaves nothing behind";
}

// A reader gets at most what it asks for, whatever the file: an endless device stops there.
TEST_F(WholeFileTest, ReadsAFileUpToTheSizeAskedFor) {
    std::ofstream(dir / "five") << "12345";
    fs::create_directory(dir / "folder");
    struct Case {
        fs::path path;
        std::size_t most;
        std::string bytes;   // what is read
        std::string reason;  // "" when it is read
    };
    const Case cases[] = {
        {dir / "five", 100, "12345", ""},
        {dir / "five", 5, "12345", ""},
        {dir / "five", 3, "123", ""},
        {"/dev/zero", 10000, std::string(10000, '\0'), ""},
        {"/dev/null", 10, "", ""},
        {dir / "missing", 10, "", "No such file or directory"},
        {dir / "folder", 10, "", "Is a directory"},  // opens, reads nothing
        {"/proc/self/mem", 10, "", "Input/output error"},  // opens; every read fails, for root too
    };
    for (const Case& c : cases) {
        std::string bytes = "left over", reason;
        EXPECT_EQ(read_file_start(c.path.string(), c.most, bytes, reason), c.reason.empty())
            << c.path;
        EXPECT_EQ(bytes, c.bytes) << c.path;
        EXPECT_EQ(reason, c.reason) << c.path;
    }
}

}  // namespace
