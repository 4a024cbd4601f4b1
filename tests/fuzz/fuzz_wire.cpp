// fuzz_wire.cpp: any bytes as the Debug Adapter Protocol's stream, read in reads of any size.
//
// Input: the first byte sets the size of each read the source gives (1 to 256 bytes), the rest
// is the stream. Every message is read until the end of input or a broken stream; checked:
// the reader never hands out more bytes than it was given, a message is an object with "seq" and
// "type" that reads back the same once written, a refusal can be answered, a broken stream
// stays broken and stops reading.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "dap/wire.h"

namespace {

void check(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "fuzz_wire: %s\n", what);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) { return 0; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::size_t step = std::size_t(data[0]) + 1;
    const char* stream = reinterpret_cast<const char*>(data + 1);
    const std::size_t length = size - 1;
    std::size_t given = 0;
    bool asked_after_break = false, broken = false;
    WireReader reader = wire_reader([&](char* into, std::size_t most) -> ssize_t {
        if (broken) asked_after_break = true;
        const std::size_t count = std::min({most, step, length - given});
        std::memcpy(into, stream + given, count);
        given += count;
        return ssize_t(count);
    });
    for (std::size_t reads = 0;; ++reads) {
        check(reads <= length, "more messages than bytes");
        const WireRead read = wire_read(reader);
        check(given <= length, "read past the input");
        if (read.status == WireStatus::kEnd) break;
        if (read.status == WireStatus::kBroken) {
            check(!read.error.empty(), "broken without a reason");
            broken = true;
            check(wire_read(reader).status == WireStatus::kBroken, "a broken stream read on");
            check(!asked_after_break, "a broken stream asked its source for more");
            break;
        }
        if (read.status == WireStatus::kRefused) {
            check(!read.error.empty(), "refused without a reason");
            const nlohmann::json answer = wire_refusal(read);
            check(answer["success"] == false, "a refusal answered with success");
            (void)wire_frame(answer);
            continue;
        }
        check(read.status == WireStatus::kMessage, "an unknown status");
        check(read.message.is_object() && read.message.contains("seq") &&
                  read.message.contains("type"),
              "a message without seq or type");
        // Written and read again, the message is the same.
        const std::string frame = wire_frame(read.message);
        std::size_t at = 0;
        WireReader again = wire_reader([&](char* into, std::size_t most) -> ssize_t {
            const std::size_t count = std::min(most, frame.size() - at);
            std::memcpy(into, frame.data() + at, count);
            at += count;
            return ssize_t(count);
        });
        const WireRead back = wire_read(again);
        check(back.status == WireStatus::kMessage && back.message == read.message,
              "a message written out does not read back the same");
    }
    return 0;
}
