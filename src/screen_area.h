// screen_area.h: the graphics screen's size, and a rectangle of it: what the display notes it
// drew on, and what the platform takes and shows again.
#pragma once

constexpr int kScreenWidth = 640;
constexpr int kScreenHeight = 480;

// Left and top inclusive, right and bottom exclusive; all 0 for none. No default member
// initialisers, so that a record holding one (the display's framebuffer) is zeros from the
// start with no initialiser to run.
struct ScreenArea {
    int left, top, right, bottom;

    bool empty() const { return right <= left || bottom <= top; }
    bool operator==(const ScreenArea&) const = default;
    void clear() { *this = {}; }
    // Grows to take in the rectangle from (x0, y0) up to (x1, y1), exclusive.
    void add(int x0, int y0, int x1, int y1) {
        if (empty()) {
            *this = {x0, y0, x1, y1};
            return;
        }
        if (x0 < left) left = x0;
        if (y0 < top) top = y0;
        if (x1 > right) right = x1;
        if (y1 > bottom) bottom = y1;
    }
    void add_all() { *this = {0, 0, kScreenWidth, kScreenHeight}; }
};
