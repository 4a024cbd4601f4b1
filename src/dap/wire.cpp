// wire.cpp: Debug Adapter Protocol messages in and out (wire.h).
#include "dap/wire.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <limits>
#include <utility>

#include "quoted.h"

namespace {

// Each fill grows the buffer by this much before reading, then cuts it back to the bytes that
// really came.
constexpr std::size_t kReadChunk = 64 * 1024;
constexpr int kWaitStepMs = 200;   // a descriptor that does not block is looked at this often

// Ends the stream for good: with the framing lost there is no telling where the next message
// starts, so the reason is kept in the reader and wire_read gives it again on each later call.
// Compare refused(), which costs one message only.
WireRead broken(WireReader& reader, std::string why) {
    reader.broken = true;
    reader.broken_why = std::move(why);
    WireRead read;
    read.status = WireStatus::kBroken;
    read.error = reader.broken_why;
    return read;
}

// Salvages what it can of "seq" and "command" so that wire_refusal can address its answer to the
// request. Callers pass nullptr when there is no JSON object to look into, and both then stay
// unset.
WireRead refused(std::string why, const nlohmann::json& body) {
    WireRead read;
    read.status = WireStatus::kRefused;
    read.error = std::move(why);
    if (body.is_object()) {
        const auto seq = body.find("seq");
        // The JSON library counts unsigned numbers as integers too, so this branch takes only
        // signed ones. Unsigned values are compared with the int64_t maximum before the cast:
        // 9223372036854775808 would turn negative, and is left out.
        if (seq != body.end() && seq->is_number_integer() && !seq->is_number_unsigned() &&
            seq->get<int64_t>() >= 0)
            read.seq = seq->get<int64_t>();
        else if (seq != body.end() && seq->is_number_unsigned() &&
                 seq->get<uint64_t>() <= uint64_t(std::numeric_limits<int64_t>::max()))
            read.seq = int64_t(seq->get<uint64_t>());
        const auto command = body.find("command");
        if (command != body.end() && command->is_string()) read.command = command->get<std::string>();
    }
    return read;
}

// The result is a view into the same bytes, valid only as long as they are; text of blanks alone
// gives an empty view.
std::string_view trimmed(std::string_view text) {
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    const std::size_t last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

// Folds only ASCII letters, whatever the locale, so "content-length" matches "Content-Length".
bool same_name(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// More bytes from the source into the buffer: false when it said end of input (reader.ended)
// or failed (`error` set, errno's text) or was stopped (`stopped`).
bool fill(WireReader& reader, std::string& error, bool& stopped) {
    // The source writes straight into the buffer's tail, so each way out must resize it back or
    // unread filler would be parsed as input. Growing may move the storage: no view into the
    // buffer survives this call.
    const std::size_t had = reader.buffer.size();
    reader.buffer.resize(had + kReadChunk);
    for (;;) {
        const ssize_t count = reader.source(reader.buffer.data() + had, kReadChunk);
        if (count > 0) {
            reader.buffer.resize(had + std::size_t(count));
            return true;
        }
        // Saved at once, because the calls below may change errno.
        const int why = errno;
        // An interruption is either a real signal or one waiting step of waited(). Without a
        // give_up function the read is simply tried again.
        if (count < 0 && why == EINTR) {
            if (reader.give_up && reader.give_up()) {
                reader.buffer.resize(had);
                stopped = true;
                return false;
            }
            continue;
        }
        reader.buffer.resize(had);
        // End of input returns false with `error` empty, which is how wire_read tells it from a
        // failure.
        if (count == 0) {
            reader.ended = true;
        } else {
            error = std::string("reading the messages failed: ") + std::strerror(why);
        }
        return false;
    }
}

enum class Header { kNeedMore, kWhole, kBroken, kEnd };

// The header block at the start of `bytes`: kWhole with `size` (its bytes, the empty line
// included) and `length` (Content-Length); kNeedMore while it may still come whole; kBroken
// with `error`; kEnd when `ended` and there are no bytes at all.
Header parse_header(std::string_view bytes, bool ended, std::size_t& size, std::size_t& length,
                    std::string& error) {
    // Optional, so that a missing header differs from "Content-Length: 0". Nothing is kept between
    // calls: a header that came in pieces is parsed again from its first byte.
    std::optional<std::size_t> content_length;
    std::size_t at = 0;
    for (;;) {
        const std::size_t end = bytes.find("\r\n", at);
        const std::size_t line_end = end == std::string_view::npos ? bytes.size() : end;
        const std::string_view line = bytes.substr(at, line_end - at);
        // A line feed alone never ends a header line; taken as text it would make the line
        // wait for a "\r\n" that may never come.
        if (line.find('\n') != std::string_view::npos) {
            error = "a header line ends in a line feed without a carriage return (\"\\r\\n\" ends each)";
            return Header::kBroken;
        }
        // The limit counts the "\r\n". With a limit of N, a finished line holds at most N-2 bytes
        // of text, while an unfinished one may reach N-1, since its last byte may be the "\r"
        // already.
        if (line.size() + 2 > kMaxHeaderLine && (end != std::string_view::npos ||
                                                line.size() + 1 > kMaxHeaderLine)) {
            error = "a header line is longer than " + std::to_string(kMaxHeaderLine) + " bytes";
            return Header::kBroken;
        }
        // An unfinished line needs at least one more byte, a finished one has its two. This bounds
        // what is buffered while the header's end has not been seen.
        if (at + line.size() + (end == std::string_view::npos ? 1 : 2) > kMaxHeaderBlock) {
            error = "a message's header is longer than " + std::to_string(kMaxHeaderBlock) + " bytes";
            return Header::kBroken;
        }
        // Reached only after the checks above, so a line already known to be bad is reported
        // without waiting for more input.
        if (end == std::string_view::npos) {
            if (!ended) return Header::kNeedMore;
            if (bytes.empty()) return Header::kEnd;
            error = "the input ended inside a message's header";
            return Header::kBroken;
        }
        at = end + 2;
        // `at` is already past the empty line, so it is the offset of the body's first byte.
        if (line.empty()) break;

        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos) {
            error = "not a header line: " + quoted_name(line, '"');
            return Header::kBroken;
        }
        // Other headers are skipped, but they still had to contain a colon.
        if (!same_name(trimmed(line.substr(0, colon)), "Content-Length")) continue;
        const std::string_view value = trimmed(line.substr(colon + 1));
        if (content_length) {
            error = "a message has two Content-Length headers";
            return Header::kBroken;
        }
        // Digits only: "-1", "+5" and "1 2" are all refused here, so the loop below needs no sign
        // handling.
        if (value.empty() || value.find_first_not_of("0123456789") != std::string_view::npos) {
            error = "Content-Length is not a number: " + quoted_name(value, '"');
            return Header::kBroken;
        }
        std::size_t number = 0;
        for (const char digit : value) {
            // Compared after each digit, so a long run of digits is refused at the first one that
            // passes the limit. "120" goes through 1, 12 and 120.
            number = number * 10 + std::size_t(digit - '0');
            if (number > kMaxBody) {
                error = "Content-Length " + std::string(value) + " is above the largest message taken (" +
                        std::to_string(kMaxBody) + " bytes)";
                return Header::kBroken;
            }
        }
        content_length = number;
    }
    if (!content_length) {
        error = "a message's header has no Content-Length";
        return Header::kBroken;
    }
    size = at;
    length = *content_length;
    return Header::kWhole;
}

// Whether the arrays and objects of the JSON text `body` nest deeper than kMaxDepth (brackets
// inside strings do not count).
bool too_deep(std::string_view body) {
    // Runs before the parser, so text nested too deep is never built into a tree. Bracket kinds
    // are not matched; unbalanced text is left for the parser to refuse.
    int depth = 0;
    bool in_string = false;
    for (std::size_t i = 0; i < body.size(); ++i) {
        const char c = body[i];
        if (in_string) {
            // Skips the escaped character, so the quote in \" does not end the string and a
            // bracket after it is still not counted.
            if (c == '\\') ++i;
            else if (c == '"') in_string = false;
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            if (++depth > kMaxDepth) return true;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return false;
}

// The body as a message, or why it is refused.
WireRead parse_body(std::string_view body) {
    if (too_deep(body))
        return refused("the message nests arrays and objects deeper than " +
                           std::to_string(kMaxDepth) + " levels",
                       nullptr);
    nlohmann::json message;
    try {
        message = nlohmann::json::parse(body.begin(), body.end());
    } catch (const nlohmann::json::exception& e) {
        // "[json.exception.parse_error.101] parse error at ...": the part after the tag.
        std::string what = e.what();
        const std::size_t tag = what.find("] ");
        if (tag != std::string::npos) what.erase(0, tag + 2);
        return refused("the message is not JSON: " + what, nullptr);
    }
    if (!message.is_object())
        return refused(std::string("the message is a JSON ") + message.type_name() + ", not an object",
                       nullptr);
    const auto seq = message.find("seq");
    if (seq == message.end()) return refused("the message has no \"seq\"", message);
    // Numbers parsed without a minus sign are held as unsigned and need the upper bound; -1 fails
    // the sign test, and 5.0 is a float, so it is refused too.
    const bool whole = seq->is_number_unsigned()
                           ? seq->get<uint64_t>() <= uint64_t(std::numeric_limits<int64_t>::max())
                           : seq->is_number_integer() && seq->get<int64_t>() >= 0;
    if (!whole) return refused("the message's \"seq\" is not a whole number from 0", message);
    const auto type = message.find("type");
    if (type == message.end() || !type->is_string())
        return refused("the message has no \"type\" string", message);
    // Only requests need a command; messages of other types pass without one.
    if (*type == "request") {
        const auto command = message.find("command");
        if (command == message.end() || !command->is_string())
            return refused("the request has no \"command\" string", message);
    }
    WireRead read;
    read.status = WireStatus::kMessage;
    read.message = std::move(message);
    return read;
}

// A descriptor that does not block is waited on in steps, each an EINTR to the reader or the
// writer, which asks its give_up whether to wait on.
ssize_t waited(int fd, short events) {
    // The result of poll does not matter: ready, timed out or interrupted, the caller sees EINTR
    // and tries again. errno is set last because poll may change it.
    pollfd ready{fd, events, 0};
    (void)poll(&ready, 1, kWaitStepMs);
    errno = EINTR;
    return -1;
}

}  // namespace

WireReader wire_reader(WireSource source, WireGiveUp give_up) {
    WireReader reader;
    reader.source = std::move(source);
    reader.give_up = std::move(give_up);
    return reader;
}

WireReader wire_reader_fd(int fd, WireGiveUp give_up) {
    return wire_reader(
        [fd](char* into, std::size_t size) -> ssize_t {
            // The descriptor is captured by value and never closed here, so it must stay open as
            // long as the reader is used.
            const ssize_t count = ::read(fd, into, size);
            if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return waited(fd, POLLIN);
            return count;
        },
        std::move(give_up));
}

WireRead wire_read(WireReader& reader) {
    if (reader.broken) {
        WireRead read;
        read.status = WireStatus::kBroken;
        read.error = reader.broken_why;
        return read;
    }
    // The previous message's bytes go only now. What follows them may already hold further
    // messages, which are then returned without reading from the source.
    if (reader.taken > 0) {
        reader.buffer.erase(0, reader.taken);
        reader.taken = 0;
    }
    for (;;) {
        std::size_t header_size = 0, length = 0;
        std::string error;
        const Header header = parse_header(reader.buffer, reader.ended, header_size, length, error);
        if (header == Header::kBroken) return broken(reader, error);
        if (header == Header::kEnd) return WireRead{};
        // For "Content-Length: 2", its empty line and "{}", header_size is 21 and length 2, so 23
        // bytes are enough and the body starts at offset 21.
        if (header == Header::kWhole && reader.buffer.size() >= header_size + length) {
            // Set before the body is judged, so a refused message is skipped as well and the next
            // call starts at the following header.
            reader.taken = header_size + length;
            return parse_body(std::string_view(reader.buffer).substr(header_size, length));
        }
        // Comes after the size test, so a last message that arrived whole is still delivered when
        // the input has ended.
        if (header == Header::kWhole && reader.ended) {
            return broken(reader, "the input ended inside a message's body (" +
                                      std::to_string(reader.buffer.size() - header_size) + " of " +
                                      std::to_string(length) + " bytes)");
        }
        bool stopped = false;
        // A stop leaves the partial message in the buffer, and a later call carries on from it.
        if (!fill(reader, error, stopped)) {
            if (stopped) {
                WireRead read;
                read.status = WireStatus::kStopped;
                return read;
            }
            // No error here means end of input. The loop goes round once more, and with `ended`
            // set each outcome of the parse returns.
            if (!error.empty()) return broken(reader, error);
        }
    }
}

WireWriter wire_writer(WireSink sink, WireGiveUp give_up) {
    WireWriter writer;
    writer.sink = std::move(sink);
    writer.give_up = std::move(give_up);
    return writer;
}

WireWriter wire_writer_fd(int fd, WireGiveUp give_up) {
    return wire_writer(
        [fd](const char* from, std::size_t size) -> ssize_t {
            const ssize_t count = ::write(fd, from, size);
            if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return waited(fd, POLLOUT);
            return count;
        },
        std::move(give_up));
}

std::string wire_frame(const nlohmann::json& message) {
    // Bytes that are not valid UTF-8 are replaced instead of making dump throw. The size below is
    // in bytes, as the reading side counts it, not in characters.
    const std::string body = message.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    return "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

bool wire_write(WireWriter& writer, nlohmann::json message) {
    // The writer numbers messages itself, overwriting any "seq" given; a number is used up even if
    // the write fails.
    message["seq"] = ++writer.last_seq;
    const std::string frame = wire_frame(message);
    std::size_t done = 0;
    while (done < frame.size()) {
        // The sink may take less than offered: if it takes 60 bytes of 100, the next round offers
        // the last 40.
        const ssize_t count = writer.sink(frame.data() + done, frame.size() - done);
        if (count > 0) {
            done += std::size_t(count);
            continue;
        }
        // A count of zero sets no errno, so it is reported as an I/O error rather than by a stale
        // value.
        const int why = count < 0 ? errno : EIO;
        if (why == EINTR && !(writer.give_up && writer.give_up())) continue;
        writer.error = why == EINTR ? std::string("writing a message was given up at a signal")
                                    : std::string("writing a message failed: ") + std::strerror(why);
        // Part of the frame may be out already, and anything written after it would be read as the
        // rest of this one.
        return false;
    }
    return true;
}

// An empty message and a null body are left out of the object altogether. "seq" is absent until
// wire_write adds it.
nlohmann::json wire_response(int64_t request_seq, std::string_view command, bool success,
                             std::string_view message, nlohmann::json body) {
    nlohmann::json response = {{"type", "response"},
                               {"request_seq", request_seq},
                               {"success", success},
                               {"command", std::string(command)}};
    if (!message.empty()) response["message"] = std::string(message);
    if (!body.is_null()) response["body"] = std::move(body);
    return response;
}

nlohmann::json wire_event(std::string_view event, nlohmann::json body) {
    nlohmann::json out = {{"type", "event"}, {"event", std::string(event)}};
    if (!body.is_null()) out["body"] = std::move(body);
    return out;
}

// Falls back to request_seq 0 when no usable "seq" was salvaged; the command may likewise be
// empty.
nlohmann::json wire_refusal(const WireRead& refused) {
    return wire_response(refused.seq.value_or(0), refused.command, false, refused.error);
}
