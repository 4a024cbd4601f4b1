// frame_fixture.h: a machine started through machine_start on a recording platform, with RAM
// wherever a test puts code, and helpers to poke programs and read the log.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>

#include <stdlib.h>
#include <unistd.h>

#include "cpu/registers.h"
#include "frame/machine.h"
#include "memory/memory.h"
#include "state.h"
#include "support/recording_platform.h"
#include "testkit/blank_machine.h"
#include "testkit/flat_ram.h"
#include "trace/trace.h"

// A fresh directory under the test's temporary folder, for logs and image files.
inline std::string make_scratch_dir() {
    std::string pattern = ::testing::TempDir() + "korvalt_frame_XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed for " << pattern;
    return pattern;
}

inline std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline bool file_exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

// The part of the screen the whole map covers: 8 rows of cells 8 pixels high from row 32, cut at
// x 640 (columns 107-127 of the map lie past it).
constexpr ScreenArea kMapArea{0, 32, 640, 96};

// How many pixels of `area` show `colour` on the recording platform: a map of blank cells drawn
// over the black start screen shows light grey (7) in every pixel it covers.
inline long pixels_showing(const RecordingPlatform& rec, const ScreenArea& area, uint8_t colour) {
    long n = 0;
    for (int y = area.top; y < area.bottom; ++y)
        for (int x = area.left; x < area.right; ++x) n += rec.pixel(x, y) == colour;
    return n;
}
constexpr long kMapPixels = 640L * 64;

class FrameTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform = &rec;
        dir = make_scratch_dir();
        log_path = dir + "/z88.log";
    }
    void TearDown() override {
        trace_close();
        platform = nullptr;
        std::filesystem::remove_all(dir);
    }

    // Start-up with both images empty (all zeros: every byte a NOP) and the log in `dir`.
    void start() {
        ASSERT_TRUE(start_blank_machine(log_path)) << "start-up failed";
    }

    // RAM under every address: 0x0000-0x7FFF show RAM bank 0 (twice), 0x8000-0xFFFF RAM bank 1
    // (twice); the stack starts at 0x8000, so pushes land at 0x7FFE and below.
    void ram_everywhere() {
        use_ram(kRamEverywhere);
        emu.cpu.SP = 0x8000;
    }

    // Bytes from `address` on, the address wrapping at 16 bits as the processor's does.
    static void poke(uint16_t address, std::initializer_list<uint8_t> bytes) {
        for (uint8_t b : bytes) mem_write_byte(address++, b);
    }

    // The log as written so far.
    std::string log_text() {
        trace_flush();
        return read_file(log_path);
    }

    // The system call at 0x0020 (RST 20h) of the test programs: it returns past the call's two
    // bytes and keeps HL (ex (sp),hl; inc hl; inc hl; ex (sp),hl; ret).
    static void poke_system_call_return() { poke(0x0020, {0xE3, 0x23, 0x23, 0xE3, 0xC9}); }

    RecordingPlatform rec;
    std::string dir;
    std::string log_path;
};
