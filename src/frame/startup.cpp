// startup.cpp: start-up, image loading and the end of a run.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "cpu/registers.h"
#include "display/screen.h"
#include "frame/machine.h"
#include "frame/snapshot.h"
#include "hardware/hardware.h"
#include "frame/seam.h"
#include "memory/memory.h"
#include "platform/whole_file.h"
#include "quoted.h"
#include "trace/trace.h"
#include "version.h"

namespace {

constexpr std::size_t kBank2Offset = 0x20000;

const char kTitle[] = "Korvalt v" KORVALT_VERSION;
const char kKeyHelp[] =
    "F1=<>        F2=[]         F3=Index        F4=Menu      F5=Help       End=Quit";

// One image into the memory image at `offset`: as much of its 128 KB as the file holds.
void load_image(const ImageSource& source, std::size_t offset) {
    uint8_t* const target = emu.mem.MemoryImage + offset;
    if (source.data != nullptr) {
        std::memcpy(target, source.data, source.size < kImageSize ? source.size : kImageSize);
        if (!source.option.empty() && source.size < kImageSize)
            std::fprintf(stderr, "korvalt: %s %s holds %zu byte%s of %zu: the rest reads as zeros\n",
                         source.option.c_str(), quoted_name(source.path).c_str(), source.size,
                         source.size == 1 ? "" : "s", kImageSize);
        return;
    }
    // Read as the command line reads a named image: a FIFO or a device is waited on in short
    // steps, so a stop request ends the wait (a blocking read would hold start-up for good).
    std::string bytes, reason;
    if (!read_file_start(source.path, kImageSize, bytes, reason)) {
        std::fputs("Cannot open input file.\n", stderr);
        std::fprintf(stderr, "korvalt: %s: %s\n", quoted_name(source.path).c_str(), reason.c_str());
        return;
    }
    std::memcpy(target, bytes.data(), bytes.size());
}

}  // namespace

void load_images(const ImageSource& rom, const ImageSource& bank2) {
    load_image(rom, 0);
    load_image(bank2, kBank2Offset);
}

bool machine_start(const StartOptions& options, RunResult& failure) {
    // Everything but the constant tables starts at zero; the windows start on the ROM image.
    emu.cpu = RegisterFile{};
    memory_init();  // the segment registers read 0 from here on
    emu.trace.log = nullptr;
    emu.trace.trace_on = false;
    emu.trace.buffer_used = 0;
    // The frame's start values, once: no screen-info call seen yet, no pass run.
    emu.frame = FrameState{.refresh_count = 1, .captured_screen_base = 0,
                           .captured_screen_bank = 0, .pass_count = 0, .key_wait = kKeyWaitNone,
                           .status_line = kStatusEmpty};
    loop_start();

    std::string message;
    const int code = platform->open_graphics(message);
    if (code != 0) {
        // No screen to write on: the messages go to the standard error stream.
        std::fprintf(stderr, "Graphics error: %s\n", message.c_str());
        std::fputs("Press any key to halt:", stderr);
        std::fflush(stderr);
        failure = {RunEnd::kGraphicsFailed, 1};
        return false;
    }
    platform->gotoxy(1, 1);
    platform->write_text(kTitle);
    platform->gotoxy(1, 24);
    platform->write_text(kKeyHelp);

    screen_cache_reset();
    framebuffer_reset();  // a new platform's screen is black too
    register_refs_init();
    cpu_reset();
    if (options.snapshot == nullptr) load_images(options.rom, options.bank2);

    if (!trace_open(options.log_path.c_str(), options.log_append)) {
        const int error = errno;
        platform->write_text("Cannot open Z88 log");
        machine_present();
        const std::string name = quoted_name(options.log_path), reason = file_error_text(error);
        std::fprintf(stderr, "Cannot open Z88 log: %s: %s\n", name.c_str(), reason.c_str());
        std::fprintf(stderr, "korvalt: cannot write the log %s: %s\n", name.c_str(), reason.c_str());
        failure = {RunEnd::kLogFailed, 1};
        return false;
    }

    emu.trace.traced_count = 0;
    hardware_reset();  // every latch zero, the three timer status flags raised
    // A snapshot replaces all of the above that is the machine's, images included.
    if (options.snapshot != nullptr) snapshot_apply(*options.snapshot);
    machine_present();
    return true;
}

void machine_finish() {
    render_screen(emu.frame.captured_screen_base, emu.frame.captured_screen_bank);
    machine_present();
    trace_close();
}
