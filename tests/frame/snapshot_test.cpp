// snapshot_test.cpp: the machine saved and loaded: a loaded machine goes on exactly as the saved
// one did (state, trace and log), the pointers come back from bank numbers, and a bad snapshot
// is refused with its reason and leaves the machine as it was.
#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "display/screen.h"
#include "frame/snapshot.h"
#include "frame_fixture.h"
#include "hardware/clock.h"
#include "hardware/ports.h"
#include "snapshot_sections.h"
#include "support/crc32.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Put a correct checksum on bytes changed inside: the file is then sound but for the change.
void fix_checksum(Bytes& b) {
    const uint32_t crc = crc32_of(b.data(), b.size() - 4);
    for (std::size_t i = 0; i < 4; ++i) b[b.size() - 4 + i] = static_cast<uint8_t>(crc >> (8 * i));
}

// Where the fields of a section start.
std::size_t section_data(const Bytes& b, const char* tag) {
    for (std::size_t at = 0; at + 4 <= b.size(); ++at)
        if (std::memcmp(b.data() + at, tag, 4) == 0) return at + 8;
    ADD_FAILURE() << "no section " << tag;
    return 0;
}

}  // namespace

class SnapshotTest : public FrameTest {
protected:
    // A program that keeps every part of the machine moving: timer interrupts through its own
    // service code, LD A,R, the alternate registers, IX, a RAM area filled with what it reads,
    // the low area on RAM and a bound bank2 block.
    void start_busy_machine() {
        start();
        ram_everywhere();
        poke(0x0000, {
            0x31, 0x00, 0x80,  // ld sp,8000h
            0x21, 0x00, 0x80,  // ld hl,8000h
            0x3E, 0x03, 0xD3, 0xB1,  // ld a,3; out (b1h),a   delivery and timer gates
            0x3E, 0x07, 0xD3, 0xB4,  // ld a,7; out (b4h),a   acknowledge all
            0xD3, 0xB5,              // out (b5h),a           every source may raise
            0x3E, 0x05, 0xD3, 0x70,  // ld a,5; out (70h),a   a font window
            0xFB,                    // ei
            // loop (0x0015):
            0xED, 0x5F,        // ld a,r
            0x77,              // ld (hl),a
            0x23,              // inc hl
            0xCB, 0xFC,        // set 7,h: stay in 0x8000-0xFFFF
            0xDD, 0x23,        // inc ix
            0xD9,              // exx
            0x18, 0xF5,        // jr loop
        });
        poke(0x0038, {0xF5, 0x3E, 0x07, 0xD3, 0xB4, 0xF1, 0xFB, 0xC9});  // ack, ei, ret
        emu.frame.captured_screen_base = 0x8000;  // a screen in RAM bank 1, for the cache
        emu.frame.captured_screen_bank = 0x21;
    }

    // A bound bank2 block in segment 2 does not disturb the program (it runs from 0x0000).
    void bind_bank2_block() { bind_segment(2, 0x43); }
};

// Save after K passes, run L more; load the snapshot and run the same L passes: the machine,
// and the log appended to the log as it was at the save, come out the same.
TEST_F(SnapshotTest, LoadedMachineGoesOnAsTheSavedOne) {
    start_busy_machine();
    emu.trace.trace_on = true;
    ASSERT_EQ(run_loop(40000).end, RunEnd::kMaxPasses);
    render_screen(emu.frame.captured_screen_base, emu.frame.captured_screen_bank);
    const Bytes saved = snapshot_save();
    const std::string log_at_save = read_file(log_path);  // complete: saving wrote the buffer
    ASSERT_FALSE(log_at_save.empty());

    ASSERT_EQ(run_loop(70000).end, RunEnd::kMaxPasses);
    const Bytes after_straight = snapshot_save();
    const std::string log_straight = log_text();

    // The second run: a fresh machine on the empty images, the log as it was at the save,
    // written on at its end.
    start();
    trace_close();
    {
        std::FILE* log = std::fopen(log_path.c_str(), "w");
        ASSERT_NE(log, nullptr);
        std::fwrite(log_at_save.data(), 1, log_at_save.size(), log);
        std::fclose(log);
    }
    ASSERT_TRUE(trace_open(log_path.c_str(), true));
    std::string error;
    ASSERT_TRUE(snapshot_load(saved.data(), saved.size(), error)) << error;
    EXPECT_EQ(snapshot_save(), saved) << "save, load, save gives the same bytes";
    ASSERT_EQ(run_loop(70000).end, RunEnd::kMaxPasses);

    EXPECT_EQ(emu.frame.pass_count, 70000u);
    EXPECT_GT(emu.trace.traced_count, 69000u);
    EXPECT_TRUE(snapshot_save() == after_straight) << "the machine after the same passes";
    EXPECT_TRUE(log_text() == log_straight) << "the appended log equals the straight one";
}

// Snapshots written by format version 1 keep loading: a stored one (of the busy machine after
// 20000 passes) loads, and saves again to the same sections. A change of what is saved fails
// here: a field added at the end of a section or a new section (as snapshot.h allows) must
// leave this file loading, and the comparison then goes over the fields the file holds; any
// other change takes a new version number, and this file is then refused by its version.
// KORVALT_REGENERATE=1 writes the file anew from the machine as it runs now.
TEST_F(SnapshotTest, FormatVersion1StillLoads) {
    const std::string fixture = std::string(FRAME_EXPECTED) + "/format1.state";
    if (std::getenv("KORVALT_REGENERATE") != nullptr) {
        start_busy_machine();
        bind_bank2_block();
        ASSERT_EQ(run_loop(20000).end, RunEnd::kMaxPasses);
        std::string error;
        ASSERT_TRUE(snapshot_save_file(fixture, error)) << error;
        GTEST_SKIP() << "wrote " << fixture;
    }
    const std::string stored_text = read_file(fixture);
    const Bytes stored(stored_text.begin(), stored_text.end());
    ASSERT_GT(stored.size(), 100u) << fixture;

    start();
    std::string error;
    ASSERT_TRUE(snapshot_load_file(fixture, error)) << error;
    EXPECT_EQ(emu.frame.pass_count, 20000u);
    EXPECT_EQ(emu.mem.binding.segment_bank[2], 0x43);
    EXPECT_TRUE(emu.mem.binding.low_area_writable);
    EXPECT_EQ(mem_read_byte(0x0015), 0xED) << "the program's loop in RAM";
    EXPECT_EQ(emu.hw.font_offset, 5 * 2048);

    // The sections: after the header's program name, before the checksum.
    const auto sections = [](const Bytes& b) {
        const std::size_t start = 10 + (std::size_t{b[8]} | std::size_t{b[9]} << 8);
        return Bytes(b.begin() + static_cast<long>(start), b.end() - 4);
    };
    EXPECT_TRUE(sections(snapshot_save()) == sections(stored)) << "the format changed";
}

// A later version adds fields at the end of its sections and sections of its own, and may
// write the sections in another order: the machine it carries loads and runs as the snapshot
// without them does.
TEST_F(SnapshotTest, LaterSnapshotsLoadAsTheMachineTheyCarry) {
    start_busy_machine();
    bind_bank2_block();
    emu.trace.trace_on = true;
    ASSERT_EQ(run_loop(20000).end, RunEnd::kMaxPasses);
    const Bytes good = snapshot_save();
    ASSERT_EQ(run_loop(20000).end, RunEnd::kMaxPasses);
    const Bytes after_straight = snapshot_save();

    const SnapshotParts parts = split_snapshot(good);
    ASSERT_EQ(parts.sections.size(), 6u);
    ASSERT_TRUE(parts.join() == good) << "the parts make the file again";
    using Change = void (*)(SnapshotParts&);
    const Change longer = [](SnapshotParts& p) {
        uint8_t filler = 1;
        for (auto& section : p.sections)
            for (int i = 0; i < 7; ++i) section.data.push_back(filler++);
    };
    const Change more_sections = [](SnapshotParts& p) {
        p.sections.insert(p.sections.begin(), {"CART", Bytes(300, 0xA5)});
        p.sections.insert(p.sections.begin() + 3, {std::string("\x01\x02\x03\x04", 4), {}});
        p.sections.push_back({"end ", Bytes(9, 0xFF)});
    };
    const Change reversed = [](SnapshotParts& p) {
        std::reverse(p.sections.begin(), p.sections.end());
    };
    struct Case {
        const char* name;
        std::vector<Change> changes;
    };
    const Case cases[] = {
        {"a field more at the end of every section", {longer}},
        {"sections of other tags, empty and not", {more_sections}},
        {"the sections in reverse order", {reversed}},
        {"all three", {longer, more_sections, reversed}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SnapshotParts later = parts;
        for (Change change : c.changes) change(later);
        const Bytes bytes = later.join();
        ASSERT_FALSE(bytes == good);
        start();
        std::string error;
        ASSERT_TRUE(snapshot_load(bytes.data(), bytes.size(), error)) << error;
        EXPECT_TRUE(snapshot_save() == good) << "the machine of the snapshot without them";
        ASSERT_EQ(run_loop(20000).end, RunEnd::kMaxPasses);
        EXPECT_TRUE(snapshot_save() == after_straight) << "it runs on as that one does";
    }
}

// An earlier version wrote shorter sections: each is read as far as it goes, and the fields
// after its end take the values start-up gives them, whatever the machine held before the
// load. A section that ends inside a field was written by no version, and is refused.
TEST_F(SnapshotTest, ShorterSectionsLeaveTheirLastFieldsAtStartUpValues) {
    // A start-up whose trace line is the empty one of a program just started (machine_start
    // leaves the line of a run before it in the same process).
    const auto start_clean = [this] {
        start();
        std::memset(emu.trace.trace_line, 0, sizeof emu.trace.trace_line);
        emu.trace.trace_line_length = 0;
    };
    start_clean();
    const SnapshotParts fresh = split_snapshot(snapshot_save());
    start_clean();
    start_busy_machine();
    bind_bank2_block();
    std::memset(emu.trace.trace_line, 0, sizeof emu.trace.trace_line);
    ASSERT_EQ(run_loop(20000).end, RunEnd::kMaxPasses);
    emu.mem.MemoryImage[0x12345] = 0x5A;  // an image page, for the cuts of MEM
    const Bytes good = snapshot_save();
    const SnapshotParts parts = split_snapshot(good);
    const auto load_into_busy_machine = [&](const Bytes& bytes, std::string& error) {
        start_clean();
        start_busy_machine();
        ASSERT_EQ(run_loop(3000).end, RunEnd::kMaxPasses);
        emu.mem.MemoryImage[0x01234] = 0x77;
        error.clear();
        (void)snapshot_load(bytes.data(), bytes.size(), error);
    };

    // Every section empty: the machine as start-up leaves it.
    {
        SnapshotParts empty = parts;
        for (auto& section : empty.sections) section.data.clear();
        std::string error;
        load_into_busy_machine(empty.join(), error);
        EXPECT_EQ(error, "");
        EXPECT_TRUE(split_snapshot(snapshot_save()).join() == fresh.join())
            << "the machine of a fresh start-up";
    }

    // The sections of fixed size, cut at each of their bytes in turn; `fields` cuts load.
    struct Case {
        const char* tag;
        int fields;
    };
    const Case cases[] = {{"CPU ", 25}, {"HW  ", 14}, {"DISP", 1}, {"TRAC", 4}, {"FRAM", 6}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tag);
        const Bytes& whole = parts.data(c.tag);
        const Bytes& start_up = fresh.data(c.tag);
        ASSERT_EQ(whole.size(), start_up.size());
        int loaded = 0;
        for (std::size_t cut = 0; cut < whole.size(); ++cut) {
            SnapshotParts shorter = parts;
            shorter.data(c.tag).resize(cut);
            std::string error;
            load_into_busy_machine(shorter.join(), error);
            if (!error.empty()) {
                EXPECT_NE(error.find(" ends inside one of its fields (" + std::to_string(cut) +
                                     " bytes)"), std::string::npos) << error;
                continue;
            }
            ++loaded;
            SnapshotParts expected = parts;
            Bytes& section = expected.data(c.tag);
            std::copy(start_up.begin() + static_cast<long>(cut), start_up.end(),
                      section.begin() + static_cast<long>(cut));
            EXPECT_TRUE(snapshot_save() == expected.join()) << "cut at " << cut;
        }
        EXPECT_EQ(loaded, c.fields) << "a cut after each field but the last loads";
    }

    // MEM: its banks, its switch, RAM and the images, each a field; the images zero at
    // start-up, as no snapshot leaves them to the files named at start.
    const Bytes& mem = parts.data("MEM ");
    std::size_t ram_pages = 0;
    for (std::size_t i = 5; i < 5 + 16; ++i) ram_pages += static_cast<std::size_t>(std::popcount(mem[i]));
    const std::size_t after_ram = 5 + 16 + ram_pages * 256;
    ASSERT_LT(after_ram + 128, mem.size());
    struct MemCase {
        const char* name;
        std::size_t cut;
        bool loads;
    };
    const MemCase mem_cases[] = {
        {"empty", 0, true},         {"inside the banks", 3, false},
        {"after the banks", 4, true}, {"after the switch", 5, true},
        {"inside RAM's map", 5 + 10, false}, {"inside a RAM page", after_ram - 100, false},
        {"after RAM", after_ram, true}, {"inside the images' map", after_ram + 1, false},
    };
    for (const MemCase& c : mem_cases) {
        SCOPED_TRACE(c.name);
        SnapshotParts shorter = parts;
        shorter.data("MEM ").resize(c.cut);
        std::string error;
        load_into_busy_machine(shorter.join(), error);
        if (!c.loads) {
            EXPECT_NE(error.find("section MEM ends inside one of its fields"), std::string::npos)
                << error;
            continue;
        }
        EXPECT_EQ(error, "");
        // What MEM reads as: the stored part, then the start-up values: banks 0, the low area
        // on the ROM image, nothing stored in RAM or the images.
        SnapshotParts expected = parts;
        Bytes& section = expected.data("MEM ");
        section.resize(c.cut);
        section.resize(std::max<std::size_t>(c.cut, 5), 0);
        if (c.cut < after_ram) section.resize(5 + 16, 0);
        section.resize(section.size() + 128, 0);
        EXPECT_TRUE(snapshot_save() == expected.join());
        EXPECT_EQ(emu.mem.MemoryImage[0x01234], 0) << "the image the machine had before";
    }
}

// The windows are host pointers: they are made again from the bank numbers, and must aim where
// the saved machine's did, for every kind of binding.
TEST_F(SnapshotTest, WindowsAreRebuiltFromBankNumbers) {
    struct Case {
        const char* name;
        uint8_t banks[4];
        bool low_ram;
    };
    const Case cases[] = {
        {"as switched on", {0x00, 0x00, 0x00, 0x00}, false},
        {"RAM everywhere", {0x21, 0x20, 0x21, 0x21}, true},
        {"ROM, bank2 and unbound", {0x03, 0x45, 0x7F, 0x80}, false},
        {"repeating RAM numbers", {0x3F, 0x22, 0x33, 0xFF}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        start();
        for (uint8_t s = 0; s < 4; ++s)
            if (c.banks[s] != 0) bind_segment(s, c.banks[s]);
        if (c.low_ram) select_low_area(true);
        const MemoryMaps before = emu_host.mem;
        const bool before_writable = emu.mem.binding.low_area_writable;
        const Bytes saved = snapshot_save();

        start();
        std::string error;
        ASSERT_TRUE(snapshot_load(saved.data(), saved.size(), error)) << error;
        const MemoryMaps& after = emu_host.mem;
        for (int i = 0; i < 8; ++i) {
            EXPECT_EQ(after.read_map[i], before.read_map[i]) << "read window " << i;
            EXPECT_EQ(after.write_map[i], before.write_map[i]) << "write window " << i;
        }
        EXPECT_EQ(emu.mem.binding.low_area_writable, before_writable);
        EXPECT_EQ(emu_host.cpu.hl_ref, &emu.cpu.HL);
        EXPECT_EQ(emu_host.cpu.h_ref, &reg::high(emu.cpu.HL));
        EXPECT_EQ(emu_host.cpu.l_ref, &reg::low(emu.cpu.HL));
    }
}

// The checks on load refuse what the machine cannot hold, never what it can: the extremes of
// every checked field load, and save again to the same bytes.
TEST_F(SnapshotTest, ExtremesTheMachineCanHoldLoad) {
    struct Case {
        const char* name;
        void (*set)();
    };
    const Case cases[] = {
        {"every timer request standing", [] {
             emu.hw.timer_status = kTimerTck | kTimerSec | kTimerMin;
             emu.hw.interrupt_pending = kTimerTck | kTimerSec | kTimerMin;
         }},
        {"last font window", [] { emu.hw.font_offset = 0xF800; }},
        {"clock at its last tick of the longest count", [] {
             emu.hw.clock_step_count = kPassesPerTick - 1;
             const uint16_t last[5] = {kTicksPerSecond - 1, 59, 255, 255, 31};
             std::memcpy(emu.hw.clock_counters, last, sizeof last);
         }},
        {"clock held, speaker on", [] { emu.hw.clock_hold = 1; emu.hw.speaker_sounding = 1; }},
        {"interrupt mode 2, both enables", [] { emu.cpu.IM = 2; emu.cpu.IFF1 = emu.cpu.IFF2 = 1; }},
        // C, H and S keep the masked bit of a wider result; N, P/V and Z are only 0 or 1.
        {"wide flags", [] { emu.cpu.flags = {0x10000, 1, 1, 0x1000, 1, -0x80}; }},
        {"redraw due on the next pass", [] { emu.frame.refresh_count = kRefreshPasses; }},
        {"waiting for a scan code", [] {
             emu.frame.key_wait = kKeyWaitScanCode;
             emu.frame.status_line = kStatusBusy;
         }},
        {"longest trace line, numbering about to wrap", [] {
             std::memset(emu.trace.trace_line, 'x', kTraceLineMax);
             emu.trace.trace_line[kTraceLineMax] = '\0';
             emu.trace.trace_line_length = kTraceLineMax;
             emu.trace.traced_count = 0xFFFFFFFF;
             emu.trace.trace_on = true;
         }},
        {"pass count at its bound, 2^62", [] { emu.frame.pass_count = uint64_t{1} << 62; }},
        {"key interrupt flag raised, every source in the mask", [] {
             emu.hw.key_interrupt_status = 1;
             emu.hw.timer_mask = kTimerTck | kTimerSec | kTimerMin;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        start();
        c.set();
        const Bytes saved = snapshot_save();
        start();
        std::string error;
        ASSERT_TRUE(snapshot_load(saved.data(), saved.size(), error)) << error;
        EXPECT_TRUE(snapshot_save() == saved);
    }
}

// On a new screen the loaded machine shows what the saved one showed: the cached cells and the
// status line, and the speaker sounds if it sounded.
TEST_F(SnapshotTest, LoadShowsTheScreenAndSoundsTheSpeaker) {
    start_busy_machine();
    ASSERT_EQ(run_loop(30000).end, RunEnd::kMaxPasses);
    render_screen(emu.frame.captured_screen_base, emu.frame.captured_screen_bank);
    emu.frame.status_line = kStatusBusy;
    port_out(0xB0, 0x84);  // tone on, low area on RAM
    machine_output();
    const std::vector<uint8_t> screen = rec.pixels;
    const Bytes saved = snapshot_save();

    rec = RecordingPlatform{};
    start();
    std::string error;
    ASSERT_TRUE(snapshot_load(saved.data(), saved.size(), error)) << error;
    long differing = 0;
    for (int y = 32; y < 96; ++y)
        for (int x = 0; x < kScreenWidth; ++x)
            differing += rec.pixel(x, y) != screen[static_cast<std::size_t>(y * kScreenWidth + x)];
    EXPECT_EQ(differing, 0) << "pixels of the machine's screen that differ";
    EXPECT_EQ(rec.text_at(1, 10), "Busy              ");
    ASSERT_FALSE(rec.speaker.empty());
    EXPECT_EQ(rec.speaker.back(), "tone 3200");
}

// Each way a snapshot can be bad is refused with its reason, and the machine is left exactly as
// it was: nothing is half-loaded.
TEST_F(SnapshotTest, BadSnapshotsAreRefusedAndChangeNothing) {
    start_busy_machine();
    bind_bank2_block();
    ASSERT_EQ(run_loop(20000).end, RunEnd::kMaxPasses);
    const Bytes good = snapshot_save();
    const std::size_t cpu = section_data(good, "CPU ");
    const std::size_t mem = section_data(good, "MEM ");
    const std::size_t hw = section_data(good, "HW  ");
    const std::size_t frame = section_data(good, "FRAM");
    // A little-endian number of `width` bytes at `at`.
    const auto put = [](Bytes& b, std::size_t at, uint64_t value, int width) {
        for (int i = 0; i < width; ++i) b[at + std::size_t(i)] = static_cast<uint8_t>(value >> (8 * i));
    };

    struct Case {
        const char* name;
        Bytes bytes;
        const char* reason;  // part of the message
    };
    const auto changed = [&](auto change, bool fix) {
        Bytes b = good;
        change(b);
        if (fix) fix_checksum(b);
        return b;
    };
    const auto rebuilt = [&](auto change) {
        SnapshotParts parts = split_snapshot(good);
        change(parts);
        return parts.join();
    };
    const Case cases[] = {
        {"empty", {}, "not a Korvalt snapshot"},
        {"a PNG file", {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}, "not a Korvalt snapshot"},
        {"the magic alone", {'K', 'R', 'V', 'S'}, "truncated"},
        {"cut in the header", Bytes(good.begin(), good.begin() + 12), "truncated"},
        {"cut in memory", Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(mem) + 300), "inside section MEM"},
        {"cut in the checksum", Bytes(good.begin(), good.end() - 2), "inside its checksum"},
        {"one RAM byte changed", changed([&](Bytes& b) { b[mem + 300] ^= 0x10; }, false),
         "checksum does not match"},
        {"format version 2", changed([](Bytes& b) { b[4] = 2; }, false), "format version 2"},
        // Its program name goes into the message: 64 KB of control characters would make 254 KB
        // of escapes. The message keeps its two ends.
        {"format version 2 by a program of a 65535-byte name", [] {
             Bytes b = {'K', 'R', 'V', 'S', 2, 0, 0, 0, 0xFF, 0xFF};
             b.push_back('<');
             b.insert(b.end(), 0xFFFD, 0x01);
             b.push_back('>');
             return b;
         }(), "(written by '<\\x01\\x01"},
        {"a byte after the end", changed([](Bytes& b) { b.push_back(0); }, false),
         "1 bytes after its end"},
        // Tags in any order, each of this program's once; another tag is a later version's.
        {"a section renamed", changed([&](Bytes& b) { b[cpu - 8] = 'X'; }, true),
         "corrupted: it has no section CPU"},
        {"FRAM left out", rebuilt([](SnapshotParts& p) { p.sections.pop_back(); }),
         "corrupted: it has no section FRAM"},
        {"CPU twice", rebuilt([](SnapshotParts& p) { p.sections.push_back(p.sections[0]); }),
         "corrupted: section CPU comes twice"},
        {"HW twice, the second one longer", rebuilt([](SnapshotParts& p) {
             p.sections.insert(p.sections.begin(), p.sections[2]);
             p.sections[0].data.push_back(0);
         }), "corrupted: section HW comes twice"},
        {"CPU ending inside its first field",
         rebuilt([](SnapshotParts& p) { p.sections[0].data.resize(1); }),
         "corrupted: section CPU ends inside one of its fields (1 bytes)"},
        {"MEM ending inside a stored page",
         rebuilt([](SnapshotParts& p) { p.sections[1].data.resize(5 + 16 + 100); }),
         "corrupted: section MEM ends inside one of its fields (121 bytes)"},
        {"the end section not empty",
         changed([](Bytes& b) { b.insert(b.end() - 4, 0); b[b.size() - 9] = 1; }, true),
         "corrupted: section END holds 1 bytes; it is always empty"},
        {"no end section", changed([](Bytes& b) { b.erase(b.end() - 12, b.end() - 4); }, true),
         "truncated: the file ends before its END section"},
        {"a later section running past the file", [&] {
             Bytes b = good;
             const Bytes later = {0x01, 'X', '\n', 'Y', 0xFF, 0, 0, 0, 1, 2, 3};
             b.insert(b.begin() + static_cast<long>(cpu - 8), later.begin(), later.end());
             b.resize(cpu - 8 + later.size());
             return b;
         }(), "truncated: the file ends inside section '\\x01X\\nY' ("},
        {"IFF1 of 2", changed([&](Bytes& b) { b[cpu + 27] = 2; }, true), "interrupt enable"},
        // CPU: 12 words, R, I, IM, IFF1, IFF2, then the flags C, N, P/V, H, Z, S of 4 bytes.
        {"interrupt mode 3", changed([&](Bytes& b) { b[cpu + 26] = 3; }, true),
         "it holds an interrupt mode of 3 (0 to 2)"},
        {"N flag of -1", changed([&](Bytes& b) { put(b, cpu + 33, 0xFFFFFFFF, 4); }, true),
         "it holds an N flag of -1 (0 or 1)"},
        // P/V = 2 would set bit 3 of F, and Z = 2 bit 7, as F is packed.
        {"P/V flag of 2", changed([&](Bytes& b) { b[cpu + 37] = 2; }, true),
         "it holds a P/V flag of 2 (0 or 1)"},
        {"Z flag of 2", changed([&](Bytes& b) { b[cpu + 45] = 2; }, true),
         "it holds a Z flag of 2 (0 or 1)"},
        // HW: font window (2), hold, speaker, gates, timer flags, mask, key flag, then the
        // clock counters (10), the step count (2) and the timer requests.
        {"a timer flag above MIN, requesting an interrupt no port can acknowledge",
         changed([&](Bytes& b) { b[hw + 5] |= 0x08; b[hw + 20] |= 0x08; }, true),
         "it holds timer flags of"},
        {"a timer mask above MIN", changed([&](Bytes& b) { b[hw + 6] = 0x0F; }, true),
         "it holds a timer mask of 15 (0 to 7)"},
        {"key interrupt flag of 2", changed([&](Bytes& b) { b[hw + 7] = 2; }, true),
         "it holds a key interrupt flag of 2 (0 or 1)"},
        // FRAM: redraw countdown (4), screen base (2) and bank, then the pass count (8). A
        // count near 2^64 wraps in the run, and a run from it ends at once.
        {"pass count past 2^62", changed([&](Bytes& b) { put(b, frame + 7, (1ull << 62) + 1, 8); }, true),
         "it holds a pass count of 4611686018427387905 (0 to 4611686018427387904)"},
        {"pass count at 2^64 - 1", changed([&](Bytes& b) { put(b, frame + 7, UINT64_MAX, 8); }, true),
         "it holds a pass count of 18446744073709551615"},
        {"low-area switch of 2", changed([&](Bytes& b) { b[mem + 4] = 2; }, true),
         "neither 0 nor 1"},
        {"a section length that runs past the file",
         changed([&](Bytes& b) { b[cpu - 1] = 0x7F; }, false), "truncated"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        EXPECT_FALSE(snapshot_load(c.bytes.data(), c.bytes.size(), error));
        EXPECT_NE(error.find(c.reason), std::string::npos) << "message: " << error;
        EXPECT_LT(error.size(), 400u) << "a message of one short line";
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
        EXPECT_TRUE(snapshot_save() == good) << "the machine changed";
    }
}

// From and to files: the message names the file; a save replaces a file whole and leaves no
// temporary file behind.
TEST_F(SnapshotTest, FilesAreNamedInMessagesAndReplacedWhole) {
    start_busy_machine();
    ASSERT_EQ(run_loop(5000).end, RunEnd::kMaxPasses);
    const std::string path = dir + "/machine.state";
    {
        std::FILE* old = std::fopen(path.c_str(), "w");
        ASSERT_NE(old, nullptr);
        std::fputs("an older file, longer than nothing", old);
        std::fclose(old);
    }
    std::string error;
    ASSERT_TRUE(snapshot_save_file(path, error)) << error;
    EXPECT_TRUE(read_file(path) == std::string(reinterpret_cast<const char*>(snapshot_save().data()),
                                               snapshot_save().size()));
    int entries = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        (void)entry;
        ++entries;
    }
    EXPECT_EQ(entries, 2) << "the log and the snapshot, nothing else";
    ASSERT_TRUE(snapshot_load_file(path, error)) << error;

    // Through a symbolic link the file it points to is replaced, with the mode it had.
    namespace fs = std::filesystem;
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write);
    const std::string link = dir + "/link.state";
    fs::create_symlink("machine.state", link);
    emu.cpu.BC = 0xBCBC;
    ASSERT_TRUE(snapshot_save_file(link, error)) << error;
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(fs::status(path).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    emu.cpu.BC = 0;
    ASSERT_TRUE(snapshot_load_file(path, error)) << error;
    EXPECT_EQ(emu.cpu.BC, 0xBCBC);
    fs::remove(link);

    // Numbered saves take the first free number, past files and links already there.
    std::filesystem::create_directory(dir + "/numbered");
    std::FILE* taken = std::fopen((dir + "/numbered/korvalt-0001.state").c_str(), "w");
    ASSERT_NE(taken, nullptr);
    std::fclose(taken);
    std::filesystem::create_symlink("nowhere", dir + "/numbered/korvalt-0002.state");
    std::string written;
    ASSERT_TRUE(snapshot_save_numbered(dir + "/numbered", written, error)) << error;
    EXPECT_EQ(written, dir + "/numbered/korvalt-0003.state");
    ASSERT_TRUE(snapshot_load_file(written, error)) << error;
    ASSERT_TRUE(snapshot_save_numbered(dir + "/numbered", written, error)) << error;
    EXPECT_EQ(written, dir + "/numbered/korvalt-0004.state");

    struct Case {
        const char* name;
        std::string path;
        bool save;
        const char* reason;
    };
    {
        std::FILE* large = std::fopen((dir + "/large.state").c_str(), "wb");
        ASSERT_NE(large, nullptr);
        std::fputs("KRVS", large);
        const std::vector<char> zeros(2 << 20);
        std::fwrite(zeros.data(), 1, zeros.size(), large);
        std::fclose(large);
    }
    const Case cases[] = {
        {"load of a missing file", dir + "/missing.state", false, "No such file or directory"},
        {"load of a folder", dir, false, "Is a directory"},
        {"load of the log", log_path, false, "not a Korvalt snapshot"},
        {"load of a file larger than any snapshot", dir + "/large.state", false,
         "larger than any snapshot can be"},
        {"save into a missing folder", dir + "/no/such.state", true, "No such file or directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        error.clear();
        const bool ok = c.save ? snapshot_save_file(c.path, error) : snapshot_load_file(c.path, error);
        EXPECT_FALSE(ok);
        EXPECT_NE(error.find("'" + c.path + "'"), std::string::npos) << "message: " << error;
        EXPECT_NE(error.find(c.reason), std::string::npos) << "message: " << error;
    }
}
