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
#include "files/whole_file.h"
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

void machine_start_values(RegisterFile& cpu, HardwareState& hw, DisplayState& display,
                          TraceLog& trace, FrameState& frame) {
    // Every field zero, the padding between fields too: two machines at the same moment are
    // the same bytes (a copy put back, a digest), however the compiler assigns a whole block.
    std::memset(static_cast<void*>(&cpu), 0, sizeof cpu);  // every register 0, interrupts off, mode 0
    hardware_start_values(hw);  // every latch zero, the three timer status flags raised
    screen_cache_reset(display);
    std::memset(static_cast<void*>(&trace), 0, sizeof trace);  // off, nothing traced, no last line
    // No screen-info call seen yet, no pass run.
    std::memset(static_cast<void*>(&frame), 0, sizeof frame);
    frame.refresh_count = 1;
    frame.key_wait = kKeyWaitNone;
    frame.status_line = kStatusEmpty;
}

void machine_reset() {
    machine_start_values(emu.cpu, emu.hw, emu.display, emu.trace, emu.frame);
    memory_init();  // every byte zero, the segment registers 0, the windows on the ROM image
    register_refs_init();
    cpu_reset();
    hardware_reset();     // the latches as above, and no speaker change waiting for the platform
    framebuffer_reset();  // black, nothing drawn: a new platform's screen is black too
    trace_reset();
    loop_start();
}

bool machine_start(const StartOptions& options, RunResult& failure) {
    machine_reset();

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
