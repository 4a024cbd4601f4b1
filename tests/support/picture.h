// picture.h: a machine's picture for tests of the platform: 640 x 480 palette indices, black
// until painted, given to a platform as frame/ gives it the display's framebuffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/platform.h"

struct Picture {
    std::vector<uint8_t> pixels = std::vector<uint8_t>(std::size_t(kScreenWidth) * kScreenHeight, 0);

    Picture& paint(int x, int y, uint8_t colour) {
        pixels[std::size_t(y) * kScreenWidth + std::size_t(x)] = colour;
        return *this;
    }
    Picture& fill(const ScreenArea& area, uint8_t colour) {
        for (int y = area.top; y < area.bottom; ++y)
            for (int x = area.left; x < area.right; ++x) paint(x, y, colour);
        return *this;
    }
    // The pixels in `area` to the platform (take_screen); the default is the whole screen.
    void give(Platform& host, const ScreenArea& area = {0, 0, kScreenWidth, kScreenHeight}) const {
        host.take_screen(pixels.data(), area);
    }
};
