// The host of the benchmarks that measure only the machine: it draws nothing, plays nothing
// and has no keys (a benchmark that types gives wait_key a script of its own).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/platform.h"

class SilentPlatform : public Platform {
public:
    int open_graphics(std::string& message) override {
        message.clear();
        return 0;
    }
    void take_screen(const uint8_t*, const ScreenArea&) override {}
    void gotoxy(int, int) override {}
    void write_text(std::string_view) override {}
    int poll_key(uint64_t) override { return -1; }
    int wait_key(uint64_t) override { return -1; }
    void tone(int, uint64_t) override {}
    void silence(uint64_t) override {}
    void present() override {}
    bool quit_requested() override { return false; }
    bool screenshot(const std::string&, std::string&) override { return true; }
};
