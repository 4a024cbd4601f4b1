// screen_text.cpp: the screen map as lines of UTF-8 text.
#include "display/screen_text.h"

#include "state.h"

namespace {

constexpr int kRows = 8;
constexpr int kColumns = 128;
constexpr int kRowBytes = 256;
constexpr uint32_t kRamMask = kInternalRamSize - 1;

// One cell's code as text.
void append_code(std::string& line, uint8_t code) {
    if (code >= 0x20 && code < 0x7F) {
        line += static_cast<char>(code);
    } else if (code == 0x00 || code == 0xA0) {
        line += ' ';
    } else if (code > 0xA0) {  // Latin-1: two bytes of UTF-8
        line += static_cast<char>(0xC0 | code >> 6);
        line += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        line += '.';
    }
}

}  // namespace

std::vector<std::string> screen_text(uint16_t address, uint8_t bank) {
    std::vector<std::string> lines(kRows);
    if (bank < 0x20) return lines;
    // The same base as the drawing: a 256-byte boundary in RAM bank (bank & 1), wrapping at the
    // end of the RAM.
    const uint32_t base = ((bank & 1u) * 0x4000u + (address & 0x3FFFu)) & 0xFF00u;
    const uint8_t* ram = emu.mem.InternalRam;
    for (int row = 0; row < kRows; ++row) {
        std::string& line = lines[row];
        for (int column = 0; column < kColumns; ++column)
            append_code(line, ram[(base + row * kRowBytes + column * 2) & kRamMask]);
        line.erase(line.find_last_not_of(' ') + 1);
    }
    return lines;
}

std::vector<std::string> screen_text() {
    return screen_text(emu.frame.captured_screen_base, emu.frame.captured_screen_bank);
}

std::string screen_text_document() {
    std::string text;
    for (const std::string& line : screen_text()) {
        text += line;
        text += '\n';
    }
    return text;
}
