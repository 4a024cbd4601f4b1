// screen_text.cpp: the screen map as lines of UTF-8 text.
#include "display/screen_text.h"

#include "display/screen.h"
#include "state.h"

namespace {

// One cell's code as text.
void append_code(std::string& line, uint8_t code) {
    if (code >= 0x20 && code < 0x7F) {
        line += static_cast<char>(code);
    } else if (code == 0x00 || code == 0xA0) {
        line += ' ';
    } else if (code > 0xA0) {  // Latin-1: two bytes of UTF-8
        // The shift binds tighter than the OR: 0xE9 gives 0xC0 | 3 = 0xC3, then 0x80 | 0x29 =
        // 0xA9.
        line += static_cast<char>(0xC0 | code >> 6);
        line += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        // What is left is 0x01-0x1F and 0x7F-0x9F, the control codes.
        line += '.';
    }
}

}  // namespace

std::vector<std::string> screen_text(uint16_t address, uint8_t bank) {
    std::vector<std::string> lines(kScreenRows);
    if (bank < 0x20) return lines;
    const uint32_t base = screen_map_base(address, bank);  // the drawing's base
    const uint8_t* ram = emu.mem.InternalRam;
    for (int row = 0; row < kScreenRows; ++row) {
        std::string& line = lines[std::size_t(row)];
        // Steps of 2 pass over the attribute bytes; the mask wraps a map that runs past the end of
        // the RAM.
        for (int column = 0; column < kScreenColumns; ++column)
            append_code(line, ram[(base + uint32_t(row * kScreenRowBytes + column * 2)) & kScreenRamMask]);
        // In an all-blank row the search gives npos, and npos + 1 wraps to 0, so the whole line
        // goes.
        line.erase(line.find_last_not_of(' ') + 1);
    }
    return lines;
}

std::vector<std::string> screen_text() {
    return screen_text(emu.frame.captured_screen_base, emu.frame.captured_screen_bank);
}

std::string screen_text_document() {
    std::string text;
    // Blank rows still add their "\n", so the text has 8 line ends whatever the screen shows.
    for (const std::string& line : screen_text()) {
        text += line;
        text += '\n';
    }
    return text;
}
