// headless.cpp: the platform with no window: the screen in memory, keys from the script.
#include <utility>

#include "platform/backends.h"

namespace {

class HeadlessPlatform final : public HostPlatform {
public:
    explicit HeadlessPlatform(KeyScript keys) : HostPlatform(std::move(keys)) {}

    int poll_key(uint64_t pass) override {
        return hand_over(script_keys_.take_polled(pass), pass, true);
    }
    int wait_key(uint64_t pass) override {
        return hand_over(script_keys_.take_waited(pass), pass, false);
    }
    void present() override { changed_.clear(); }
    bool quit_requested() override { return false; }
};

}  // namespace

std::unique_ptr<HostPlatform> make_headless_platform(KeyScript keys) {
    return std::make_unique<HeadlessPlatform>(std::move(keys));
}
