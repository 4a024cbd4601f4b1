// wire.h: Debug Adapter Protocol messages in and out: the header block, the JSON body, the bounds.
//
// A message is a header block, then a body: header lines of "Name: value" each ending "\r\n",
// an empty line ("\r\n") ending the block, then Content-Length bytes of JSON. Content-Length
// (its name in any case) is the one header read; others are passed over. The body is a JSON
// object with "seq" (a whole number from 0) and "type" (a string); a request also has
// "command" (a string), and its arrays and objects nest no deeper than kMaxDepth.
//
// What can go wrong falls in two kinds. A message whose framing was sound but whose body is
// unusable (not JSON, nested too deep, not an object, no "seq" or "type") is
// refused: its bytes are taken, so
// the next message reads as usual, and the caller answers it with an error response (named by
// its seq and command where the body gave them). A stream whose framing is lost (a header line
// longer than kMaxHeaderLine, a header block longer than kMaxHeaderBlock, a line that is not a
// header, no Content-Length or one that is not a number or is above kMaxBody, the input ending
// inside a message, a read that fails) is broken: nothing more can be read from it, and the
// caller ends, saying why. A body announced above the bound is refused from its header alone,
// before any of it is read.
//
// Reading waits only as its source does (a pipe's read); the bytes of a body are kept as they
// come, so memory follows what arrived, never what a header announced.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

constexpr std::size_t kMaxHeaderLine = 1024;              // one header line, "\r\n" included
constexpr std::size_t kMaxHeaderBlock = 8 * 1024;         // all of a message's header lines
constexpr std::size_t kMaxBody = 16 * 1024 * 1024;        // the largest Content-Length taken
// Arrays and objects inside one another no deeper than this: copying, comparing and writing a
// JSON value go down it on the stack, and a body of 16 MB of "[" would end the program there.
constexpr int kMaxDepth = 64;

// Where bytes come from: up to `size` of them into `into`; the count, 0 at the end of input,
// or -1 with errno set (EINTR: a signal came while it waited).
using WireSource = std::function<ssize_t(char* into, std::size_t size)>;
// Where bytes go: up to `size` of them from `from`; the count taken, or -1 with errno set.
using WireSink = std::function<ssize_t(const char* from, std::size_t size)>;
// Asked after a read or a write was cut short by a signal: true gives up (the program is
// stopping), false waits on.
using WireGiveUp = std::function<bool()>;

struct WireReader {
    WireSource source;
    WireGiveUp give_up;       // none: wait on through every signal
    std::string buffer;       // bytes read and not yet taken (from `taken` on)
    std::size_t taken = 0;
    bool ended = false;       // the source said end of input
    bool broken = false;      // framing lost: every further read says so again
    std::string broken_why;
};

// A reader of the file descriptor `fd` (a pipe, a socket, a file), or of `source`.
WireReader wire_reader_fd(int fd, WireGiveUp give_up = {});
WireReader wire_reader(WireSource source, WireGiveUp give_up = {});

enum class WireStatus {
    kMessage,   // `message` holds the message
    kRefused,   // a message was taken but cannot be used: `error` says why; read on
    kBroken,    // the stream cannot be read on: `error` says why
    kEnd,       // the input ended between two messages
    kStopped,   // a signal came and give_up said to stop; reading again goes on where it was
};

struct WireRead {
    WireStatus status = WireStatus::kEnd;
    nlohmann::json message;       // kMessage: an object with "seq" and "type"
    std::string error;            // kRefused, kBroken: what was wrong, in a line
    std::optional<int64_t> seq;   // kRefused: the message's seq when its body gave one
    std::string command;          // kRefused: its command when its body gave one
};

// The next message, or why there is none.
WireRead wire_read(WireReader& reader);

struct WireWriter {
    WireSink sink;
    WireGiveUp give_up;
    int64_t last_seq = 0;   // the seq of the last message written; the first is 1
    std::string error;      // why the last write failed
};

// A writer to the file descriptor `fd`, or to `sink`.
WireWriter wire_writer_fd(int fd, WireGiveUp give_up = {});
WireWriter wire_writer(WireSink sink, WireGiveUp give_up = {});

// `message` (an object) with the next seq, written with its header in one write where the
// sink takes it whole, in as many as it needs otherwise. Text that is not UTF-8 goes out with
// U+FFFD in place of each bad byte. False, with `writer.error`, when the sink failed.
bool wire_write(WireWriter& writer, nlohmann::json message);

// The header and the body of `message` as they go out (its "seq" as it is).
std::string wire_frame(const nlohmann::json& message);

// A response to the request `request_seq` of `command`: "message" is left out when empty,
// "body" when null. The writer gives it its seq.
nlohmann::json wire_response(int64_t request_seq, std::string_view command, bool success,
                             std::string_view message = {},
                             nlohmann::json body = nullptr);
// An event named `event`, with `body` unless null.
nlohmann::json wire_event(std::string_view event, nlohmann::json body = nullptr);
// The error response that answers a refused message: to its seq and command when its body gave
// them, otherwise to seq 0 (which no request has) and command "".
nlohmann::json wire_refusal(const WireRead& refused);
