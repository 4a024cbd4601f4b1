// startup_test.cpp: start-up: the start values, the screen texts, image loading, and the two
// failures of start-up (graphics, log).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "frame/snapshot.h"
#include "frame_fixture.h"
#include "support/state_digest.h"

namespace {

// Compared as a whole string with what start-up puts on row 24, so the runs of spaces between the
// entries count as much as the words.
const char kKeyHelp[] =
    "F1=<>        F2=[]         F3=Index        F4=Menu      F5=Help       End=Quit";

// Leave traces of an earlier run everywhere start-up has to set something.
void dirty_state() {
    // Each value set here differs from the one the start-up test expects afterwards, so a field
    // that start-up forgets to set fails its check instead of passing by luck.
    emu.cpu.PC = 0x1234;
    emu.cpu.SP = 0x4321;
    emu.cpu.IFF1 = emu.cpu.IFF2 = 1;
    emu.cpu.IM = 2;
    emu.cpu.I = 0x3F;
    // Zero is the dirty value here, because start-up has to leave all three request bits raised
    // (0x07).
    emu.hw.timer_status = 0;
    emu.hw.timer_mask = 7;
    emu.hw.interrupt_control = 0xFF;
    emu.hw.clock_counters[0] = 5;
    emu.hw.clock_counters[4] = 9;
    emu.hw.clock_step_count = 77;
    emu.hw.font_offset = 0x0800;
    emu.trace.trace_on = true;
    emu.trace.traced_count = 99;
    emu.frame.refresh_count = 500;
    emu.frame.captured_screen_base = 0x4000;
    emu.frame.captured_screen_bank = 0x21;
    emu.frame.pass_count = 12345;
    // The opposite of the 0xFF that start-up must fill the cache with.
    std::memset(emu.display.ScreenCache, 0x00, sizeof emu.display.ScreenCache);
    // 0xEE rather than zero, so that the zeros expected after the end of a short image must have
    // been written by start-up and cannot be leftovers.
    std::memset(emu.mem.MemoryImage, 0xEE, sizeof emu.mem.MemoryImage);
    std::memset(emu.mem.InternalRam, 0xEE, sizeof emu.mem.InternalRam);
    for (uint8_t& bank : emu.mem.binding.segment_bank) bank = 0x20;
}

// Stands in for the standard input while start-up might wait for a key: not a terminal.
class StdinFromNull {
public:
    // The duplicate keeps the real standard input open while descriptor 0 points elsewhere;
    // without it the destructor would have nothing to put back.
    StdinFromNull() : saved_(dup(STDIN_FILENO)) {
        const int null = open("/dev/null", O_RDONLY);
        // dup2 closes the old descriptor 0 and makes it a second name for /dev/null, so the
        // descriptor from open can be closed at once.
        dup2(null, STDIN_FILENO);
        close(null);
    }
    ~StdinFromNull() {
        // Restore first, then close the duplicate: in the other order there would be nothing left
        // to copy from.
        dup2(saved_, STDIN_FILENO);
        close(saved_);
    }

private:
    int saved_;
};

}  // namespace

using StartupTest = FrameTest;

TEST_F(StartupTest, SetsEveryStartValueWhateverWasThereBefore) {
    dirty_state();
    {
        std::FILE* old = std::fopen(log_path.c_str(), "w");
        std::fputs("a log of an earlier run\n", old);
        std::fclose(old);
    }
    start();

    EXPECT_EQ(emu.cpu.PC, 0);
    EXPECT_EQ(emu.cpu.IFF1, 0);
    EXPECT_EQ(emu.cpu.IFF2, 0);
    EXPECT_EQ(emu.cpu.IM, 0);
    EXPECT_EQ(emu.cpu.I, 0);
    EXPECT_EQ(emu.cpu.SP, 0) << "register words start at zero";
    EXPECT_EQ(emu_host.cpu.hl_ref, &emu.cpu.HL) << "hl_ref aimed at HL";

    EXPECT_EQ(emu.hw.timer_status, 0x07) << "TCK, SEC and MIN all raised";
    EXPECT_EQ(emu.hw.timer_mask, 0);
    EXPECT_EQ(emu.hw.interrupt_control, 0);
    EXPECT_EQ(emu.hw.font_offset, 0);
    EXPECT_EQ(emu.hw.clock_step_count, 0);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(emu.hw.clock_counters[i], 0) << "counter " << i;

    EXPECT_FALSE(emu.trace.trace_on);
    EXPECT_EQ(emu.trace.traced_count, 0u);
    EXPECT_EQ(emu.frame.refresh_count, 1u);
    EXPECT_EQ(emu.frame.captured_screen_base, 0);
    EXPECT_EQ(emu.frame.captured_screen_bank, 0);
    EXPECT_EQ(emu.frame.pass_count, 0u);
    for (int s = 0; s < 4; ++s) EXPECT_EQ(emu.mem.binding.segment_bank[s], 0) << "segment " << s;
    EXPECT_FALSE(emu.mem.binding.low_area_writable);

    for (std::size_t i = 0; i < sizeof emu.display.ScreenCache; ++i)
        ASSERT_EQ(emu.display.ScreenCache[i], 0xFF) << "ScreenCache byte " << i;
    for (std::size_t i = 0; i < sizeof emu.mem.InternalRam; ++i)
        ASSERT_EQ(emu.mem.InternalRam[i], 0) << "RAM byte " << i;

    EXPECT_EQ(rec.text_at(1, 1), "Korvalt v0.01");
    EXPECT_EQ(rec.text_at(1, 24), kKeyHelp);
    EXPECT_EQ(rec.text_at(1, 10), "") << "the status line is empty before the first hand-over";
    EXPECT_TRUE(rec.screen_areas.empty()) << "no machine screen is drawn before one is announced";

    trace_close();
    EXPECT_TRUE(file_exists(log_path));
    EXPECT_EQ(read_file(log_path), "") << "an existing log is emptied at start";
}

// A second start in one process (the web page's Restart, a test after a test) leaves the machine
// exactly as the first did: no field of the run before survives, the last traced line
// included (a snapshot taken before anything is traced holds it).
TEST_F(StartupTest, ASecondStartLeavesTheMachineAsTheFirstDid) {
    start();
    const uint64_t first = state_digest();
    const std::vector<uint8_t> first_snapshot = snapshot_save();

    ram_everywhere();
    poke(0x0000, {0x3E, 0x5A, 0xDD, 0x77, 0x08, 0xC3, 0x00, 0x00});  // ld a,5ah; ld (ix+8),a; jp 0
    emu.trace.trace_on = true;
    ASSERT_EQ(run_slice({.until_pass = 48}).end, SliceEnd::kPassLimit);
    ASSERT_STREQ(emu.trace.trace_line, "0005\tjp\t0000h") << "the run traced its instructions";
    loop_host.stopped = true;  // as a run that ended
    trace_close();

    start();
    EXPECT_EQ(emu.trace.trace_line_length, 0);
    EXPECT_STREQ(emu.trace.trace_line, "") << "the last traced line of the run before";
    EXPECT_EQ(state_digest(), first) << "some field of the machine kept the run before";
    EXPECT_TRUE(snapshot_save() == first_snapshot) << "a snapshot of the second start differs";
    EXPECT_EQ(run_slice({.until_pass = 1}).end, SliceEnd::kPassLimit) << "the new run is not stopped";
    trace_close();
    EXPECT_EQ(read_file(log_path), "") << "the new run's log starts empty";
}

// Images come in as eight 16 KB reads: short files leave zeros after their end, long files are
// cut at 128 KB, files that cannot be read leave zeros and say so.
TEST_F(StartupTest, LoadsImagesBlockByBlock) {
    struct Case {
        const char* name;
        long rom_size;    // -1: no such file, -2: a directory
        long bank2_size;
        int messages;     // "Cannot open input file.\n" lines expected
    };
    // A message counts an image that cannot be read, not one of an odd size: the long rom case
    // expects 1 because its bank2 is missing, and an empty bank2 file opens normally and expects
    // 0.
    const Case cases[] = {
        {"both full", 0x20000, 0x20000, 0},
        {"short rom: 20000 bytes", 20000, 0x20000, 0},
        {"long rom is cut at 128 KB", 0x20000 + 5000, -1, 1},
        {"empty bank2", 0x20000, 0, 0},
        {"neither file", -1, -1, 2},
        {"directory as rom", -2, 100, 1},
    };
    // Image bytes that differ between the two files and from block to block.
    auto rom_byte = [](long i) { return static_cast<uint8_t>((i * 7 + 3) ^ (i >> 14)); };
    // The shifted term tells the 16 KB blocks apart, since the product alone repeats its low byte
    // every 256 bytes. At offsets 0 and 0x4000 the rom bytes are 3 and 2, the bank2 bytes 1 and 5,
    // so a block loaded twice or in the wrong place shows.
    auto bank2_byte = [](long i) { return static_cast<uint8_t>((i * 13 + 1) ^ (i >> 12)); };

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string rom = dir + "/rom", bank2 = dir + "/bank2";
        // Clears what the previous case left at this path: rmdir removes a directory, unlink a
        // file, and the call that does not fit simply fails.
        auto make = [](const std::string& path, long size, auto byte) {
            rmdir(path.c_str());
            unlink(path.c_str());
            if (size == -2) mkdir(path.c_str(), 0755);
            // Both negative sizes end here, with the directory already made for -2; size 0 goes on
            // and creates an empty file.
            if (size < 0) return;
            std::vector<char> bytes(static_cast<std::size_t>(size));
            for (long i = 0; i < size; ++i) bytes[static_cast<std::size_t>(i)] = static_cast<char>(byte(i));
            // The stream is a temporary, so it is flushed and closed at the end of this statement
            // and the file is complete before start-up reads it.
            std::ofstream(path, std::ios::binary).write(bytes.data(), size);
        };
        make(rom, c.rom_size, rom_byte);
        make(bank2, c.bank2_size, bank2_byte);

        // Dirtied again for each case, or bytes loaded by the case before could pass for this
        // one's.
        dirty_state();
        StartOptions options;
        options.rom.path = rom;
        options.bank2.path = bank2;
        options.log_path = log_path;
        RunResult failure{};
        ::testing::internal::CaptureStderr();
        const bool started = machine_start(options, failure);
        const std::string err = ::testing::internal::GetCapturedStderr();
        ASSERT_TRUE(started) << "a missing or odd image never stops start-up";

        int messages = 0;
        for (std::size_t at = err.find("Cannot open input file.\n"); at != std::string::npos;
             at = err.find("Cannot open input file.\n", at + 1))
            ++messages;
        EXPECT_EQ(messages, c.messages) << err;

        // How many bytes must come from the file. For 20000 bytes the data ends 3616 bytes into
        // the second block and zeros follow; 0x20000 + 5000 is cut to 0x20000.
        const long rom_loaded = c.rom_size < 0 ? 0 : std::min(c.rom_size, 0x20000L);
        const long bank2_loaded = c.bank2_size < 0 ? 0 : std::min(c.bank2_size, 0x20000L);
        for (long i = 0; i < 0x20000; ++i) {
            const uint8_t want_rom = i < rom_loaded ? rom_byte(i) : 0;
            const uint8_t want_bank2 = i < bank2_loaded ? bank2_byte(i) : 0;
            ASSERT_EQ(emu.mem.MemoryImage[i], want_rom) << "image byte " << std::hex << i;
            // bank2 has its fixed place in the upper half. In the long rom case this half must be
            // all zeros, so the 5000 surplus rom bytes would be noticed if they spilled over.
            ASSERT_EQ(emu.mem.MemoryImage[0x20000 + i], want_bank2)
                << "image byte " << std::hex << 0x20000 + i;
        }
        // Ends this case's log before the next case starts the machine on the same path.
        trace_close();
    }
}

// The screen cannot be opened: the two messages on stderr, status 1, and nothing else done:
// no log, no title. The key wait happens only on a terminal, so here it does not block.
TEST_F(StartupTest, GraphicsFailureEndsWithStatusOneBeforeAnythingElse) {
    rec.open_result = -2;
    rec.open_message = "no display to open a window on";
    StartOptions options;
    options.log_path = log_path;
    RunResult failure{};
    // Has to exist before machine_start is called, and puts the real standard input back when the
    // test ends.
    StdinFromNull no_terminal;
    ::testing::internal::CaptureStderr();
    const bool started = machine_start(options, failure);
    const std::string err = ::testing::internal::GetCapturedStderr();

    EXPECT_FALSE(started);
    EXPECT_EQ(failure.end, RunEnd::kGraphicsFailed);
    EXPECT_EQ(failure.status, 1);
    EXPECT_NE(err.find("Graphics error: no display to open a window on\n"), std::string::npos) << err;
    EXPECT_NE(err.find("Press any key to halt:"), std::string::npos) << err;
    EXPECT_EQ(err.find("Cannot open input file."), std::string::npos) << "no image is read";
    EXPECT_FALSE(file_exists(log_path)) << "the log is not created";
    EXPECT_TRUE(rec.texts.empty()) << "no title on a screen that is not there";
}

// The log cannot be opened: "Cannot open Z88 log" on the screen, status 1 (not 0), and the
// path on stderr; the images were read before.
TEST_F(StartupTest, LogThatCannotBeOpenedEndsWithStatusOne) {
    static const unsigned char kRom[] = {0xC3, 0x00, 0x01};
    StartOptions options;
    // An empty path with bytes and a size gives the image from memory, so this test needs no image
    // files; bank2 gets size 0 and so no content.
    options.rom = {"", kRom, sizeof kRom};
    options.bank2 = {"", kRom, 0};
    // Opening a file for writing can create the file but not its folder, so this fails whoever
    // runs the test.
    options.log_path = dir + "/no such folder/z88.log";
    RunResult failure{};
    ::testing::internal::CaptureStderr();
    const bool started = machine_start(options, failure);
    const std::string err = ::testing::internal::GetCapturedStderr();

    EXPECT_FALSE(started);
    EXPECT_EQ(failure.end, RunEnd::kLogFailed);
    EXPECT_EQ(failure.status, 1);
    // Must stop the test here if nothing was drawn, because back() on an empty container is
    // undefined.
    ASSERT_FALSE(rec.texts.empty());
    EXPECT_EQ(rec.texts.back().text, "Cannot open Z88 log");
    EXPECT_NE(err.find(options.log_path), std::string::npos) << "stderr names the path: " << err;
    // Bytes 0 and 2 are checked because byte 1 of the image is 0x00, which looks the same as
    // memory that was only cleared.
    EXPECT_EQ(emu.mem.MemoryImage[0], 0xC3) << "the images were loaded first";
    EXPECT_EQ(emu.mem.MemoryImage[2], 0x01);
}
