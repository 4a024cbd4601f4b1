// wire_test.cpp: Debug Adapter Protocol messages read from streams good and bad, and written.
#include "dap/wire.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using nlohmann::json;

// The count is of the body's bytes: "{}" becomes "Content-Length: 2", two line ends and then the
// two bytes.
std::string frame(const std::string& body) {
    return "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// This and the strings below are used to build kReadCases, so they must be defined before it.
const std::string kInit = R"({"seq":1,"type":"request","command":"initialize","arguments":{}})";
const std::string kNext = R"({"seq":2,"type":"request","command":"next"})";

// A chunk that makes the source fail its read with EINTR (a signal while it waited).
const std::string kSignal = "\x01signal";

// Hands out its chunks one read each, then the end of input. `asked_past` says whether the
// reader asked for more than was given: for a stream that stays open, a wait.
struct Chunks {
    // Used up as they are read: bytes handed out are erased from the front, so one Chunks serves
    // one pass.
    std::vector<std::string> chunks;
    // Moves on only when the current chunk is empty, so a chunk larger than one request continues
    // at the next.
    std::size_t next = 0;
    bool asked_past = false;
};

// The callback holds a reference to `chunks`, which must outlive the reader. Without a give_up, a
// read cut by a signal is simply tried again.
WireReader reader_of(Chunks& chunks, WireGiveUp give_up = {}) {
    return wire_reader(
        [&chunks](char* into, std::size_t size) -> ssize_t {
            // A return of 0 means the end of input, as with read(). Asking again gives the same
            // answer.
            if (chunks.next == chunks.chunks.size()) {
                chunks.asked_past = true;
                return 0;
            }
            // An empty chunk would return 0 and so pass for the end of input; the tables hold
            // none.
            std::string& chunk = chunks.chunks[chunks.next];
            if (chunk == kSignal) {
                // The signal is passed before the failure is reported, so the next try gets the
                // chunk after it and not the same signal again.
                ++chunks.next;
                errno = EINTR;
                return -1;
            }
            // The reader may have room for less than the chunk holds; the rest stays for its next
            // call.
            const std::size_t count = std::min(size, chunk.size());
            std::memcpy(into, chunk.data(), count);
            chunk.erase(0, count);
            if (chunk.empty()) ++chunks.next;
            return ssize_t(count);
        },
        std::move(give_up));
}

// What one read gives: the status, then the message (as JSON text) or a part of the error, and
// for a refusal the seq and command it names (-1: none).
struct Expect {
    WireStatus status;
    // A message is compared as parsed JSON, so the order of keys does not matter. For other
    // statuses this is searched for in the error, and an empty text skips that check.
    std::string what = {};
    // Compared only for kRefused. A real seq in these tables is never negative, so -1 can stand
    // for a refusal that names none.
    int64_t seq = -1;
    std::string command = {};
};

struct ReadCase {
    const char* name;
    std::vector<std::string> chunks;
    std::vector<Expect> reads;   // in order; the stream is read exactly this many times
    // True where the reads run into the end of the input, whether cleanly or inside a message.
    // False says the reader had its answer without asking for more, which on an open connection
    // would leave it hanging.
    bool waits = false;          // whether the reader asks the source past its last chunk
};

// The nine bytes taken off are "X-Pad: " (7) and the line end (2), so 1024 gives 1015 letters. The
// limit under test thus counts the line end too. A length below 9 would wrap around to a huge
// count.
std::string padded_header_line(std::size_t length) {  // "X-Pad: aaa...\r\n" of `length` bytes
    return "X-Pad: " + std::string(length - 9, 'a') + "\r\n";
}

// Each byte becomes a string of its own, so every read returns one byte and a message is cut at
// each possible place.
std::vector<std::string> bytes_one_by_one(const std::string& text) {
    std::vector<std::string> out;
    for (const char c : text) out.emplace_back(1, c);
    return out;
}

// Exactly kMaxBody bytes: the 2 taken off make room for the closing quote and brace. Together with
// the row announcing kMaxBody + 1 it pins the limit from both sides.
const std::string kLargest = [] {
    const std::string head = R"({"seq":7,"type":"event","pad":")";
    return head + std::string(kMaxBody - head.size() - 2, 'x') + "\"}";
}();

// Rows come in three groups: messages taken, bodies refused with the next message still readable,
// and framing lost for good. In the nesting row that passes, the object is one level and its 63
// arrays make 64, the deepest taken; the 100 brackets inside the string would break the limit if
// they counted, and the escaped quote must not end that string early. The 30-digit length does not
// fit in 64 bits, yet must be reported as too large, not wrapped to a small number.
const ReadCase kReadCases[] = {
    {"one message, then the end",
     {frame(kInit)},
     {{WireStatus::kMessage, kInit}, {WireStatus::kEnd}}, true},
    {"no input at all", {}, {{WireStatus::kEnd}}, true},
    {"other headers passed over, the name in any case",
     {"Content-Type: application/vscode-jsonrpc; charset=utf-8\r\ncontent-LENGTH:  " +
      std::to_string(kNext.size()) + " \r\nX-Other: 99\r\n\r\n" + kNext},
     {{WireStatus::kMessage, kNext}, {WireStatus::kEnd}}, true},
    {"two messages in one read",
     {frame(kInit) + frame(kNext)},
     {{WireStatus::kMessage, kInit}, {WireStatus::kMessage, kNext}, {WireStatus::kEnd}}, true},
    {"a message split at every byte, header and body",
     bytes_one_by_one(frame(kInit) + frame(kNext)),
     {{WireStatus::kMessage, kInit}, {WireStatus::kMessage, kNext}, {WireStatus::kEnd}}, true},
    {"split inside \"\\r\\n\" and after the header",
     {"Content-Length: " + std::to_string(kInit.size()) + "\r", "\n\r", "\n", kInit.substr(0, 10), kInit.substr(10)},
     {{WireStatus::kMessage, kInit}, {WireStatus::kEnd}}, true},
    {"a read cut by a signal is read again",
     {"Content-Length: " + std::to_string(kInit.size()), kSignal, "\r\n\r\n" + kInit},
     {{WireStatus::kMessage, kInit}, {WireStatus::kEnd}}, true},
    {"a header line of 1024 bytes is taken",
     {padded_header_line(1024) + frame(kNext)},
     {{WireStatus::kMessage, kNext}}},
    {"a body of the largest size is taken",
     {frame(kLargest)},
     {{WireStatus::kMessage, kLargest}}},

    // The framing is sound, the body is not: refused, and the next message reads as usual.
    {"malformed JSON",
     {frame(R"({"seq":1,"type":)") + frame(kNext)},
     {{WireStatus::kRefused, "not JSON"}, {WireStatus::kMessage, kNext}}},
    {"an empty body", {frame("") + frame(kNext)},
     {{WireStatus::kRefused, "not JSON"}, {WireStatus::kMessage, kNext}}},
    {"bytes after the JSON value",
     {frame(kInit + " x")}, {{WireStatus::kRefused, "not JSON"}}},
    {"a string that is not UTF-8",
     {frame("{\"seq\":1,\"type\":\"request\",\"command\":\"n\xff\"}")},
     {{WireStatus::kRefused, "not JSON"}}},
    {"nested deeper than sensible", {frame(R"({"seq":1,"type":"event","x":)" + std::string(100000, '[') +
                                           std::string(100000, ']') + "}") + frame(kNext)},
     {{WireStatus::kRefused, "deeper than 64 levels"}, {WireStatus::kMessage, kNext}}},
    {"nested as deep as is taken, brackets in strings not counted",
     {frame(R"({"seq":1,"type":"event","x":")" + std::string(100, '[') + R"(\"[","y":)" +
            std::string(63, '[') + std::string(63, ']') + "}")},
     {{WireStatus::kMessage, R"({"seq":1,"type":"event","x":")" + std::string(100, '[') +
                                 R"(\"[","y":)" + std::string(63, '[') + std::string(63, ']') + "}"}}},
    {"an array, not an object", {frame("[1,2]")}, {{WireStatus::kRefused, "array, not an object"}}},
    {"a number, not an object", {frame("3")}, {{WireStatus::kRefused, "number, not an object"}}},
    {"no seq: the command is named, the seq is not",
     {frame(R"({"type":"request","command":"launch"})") + frame(kNext)},
     {{WireStatus::kRefused, "no \"seq\"", -1, "launch"}, {WireStatus::kMessage, kNext}}},
    {"a seq that is a string",
     {frame(R"({"seq":"4","type":"request","command":"next"})")},
     {{WireStatus::kRefused, "not a whole number", -1, "next"}}},
    {"a negative seq",
     {frame(R"({"seq":-4,"type":"request","command":"next"})")},
     {{WireStatus::kRefused, "not a whole number", -1, "next"}}},
    {"a seq with a fraction",
     {frame(R"({"seq":4.5,"type":"request","command":"next"})")},
     {{WireStatus::kRefused, "not a whole number", -1, "next"}}},
    {"no type: named by its seq and command",
     {frame(R"({"seq":9,"command":"next"})")},
     {{WireStatus::kRefused, "no \"type\"", 9, "next"}}},
    {"a type that is not a string",
     {frame(R"({"seq":9,"type":1})")}, {{WireStatus::kRefused, "no \"type\"", 9}}},
    {"a request without a command",
     {frame(R"({"seq":5,"type":"request"})")},
     {{WireStatus::kRefused, "no \"command\"", 5}}},
    {"a request whose command is not a string",
     {frame(R"({"seq":5,"type":"request","command":["next"]})")},
     {{WireStatus::kRefused, "no \"command\"", 5}}},

    // The framing is lost: broken, and it stays broken without reading more.
    {"no Content-Length",
     {"Content-Type: x\r\n\r\n" + kInit},
     {{WireStatus::kBroken, "no Content-Length"}, {WireStatus::kBroken, "no Content-Length"}}},
    {"Content-Length not a number", {"Content-Length: abc\r\n\r\n{}"},
     {{WireStatus::kBroken, "not a number: \"abc\""}}},
    {"Content-Length negative", {"Content-Length: -5\r\n\r\n{}"},
     {{WireStatus::kBroken, "not a number: \"-5\""}}},
    {"Content-Length with a letter after it", {"Content-Length: 12x\r\n\r\n{}"},
     {{WireStatus::kBroken, "not a number: \"12x\""}}},
    {"Content-Length empty", {"Content-Length:\r\n\r\n{}"}, {{WireStatus::kBroken, "not a number"}}},
    {"two Content-Length headers", {"Content-Length: 2\r\nContent-Length: 2\r\n\r\n{}"},
     {{WireStatus::kBroken, "two Content-Length"}}},
    {"a body of 100 MB announced: refused from its header alone",
     {"Content-Length: 104857600\r\n\r\n{\"seq\":1,"},
     {{WireStatus::kBroken, "104857600 is above the largest message taken"}}, false},
    {"one byte above the largest body",
     {"Content-Length: " + std::to_string(kMaxBody + 1) + "\r\n\r\n"},
     {{WireStatus::kBroken, "above the largest message taken"}}, false},
    {"a Content-Length of 30 digits",
     {"Content-Length: 123456789012345678901234567890\r\n\r\n"},
     {{WireStatus::kBroken, "above the largest message taken"}}, false},
    {"a header line of 1025 bytes", {padded_header_line(1025) + frame(kNext)},
     {{WireStatus::kBroken, "header line is longer than 1024 bytes"}}, false},
    {"a header line that never ends: refused once it is too long, not waited on",
     {std::string(5000, 'a')},
     {{WireStatus::kBroken, "header line is longer than 1024 bytes"}}, false},
    {"a header of many short lines",
     {[] {
         // Each line is 8 bytes, far below the limit for one line, but 2000 of them make 16000
         // bytes, past the 8192 for a whole header. No blank line ever ends it.
         std::string many;
         for (int i = 0; i < 2000; ++i) many += "X-A: b\r\n";
         return many;
     }()},
     {{WireStatus::kBroken, "header is longer than 8192 bytes"}}, false},
    {"a header line without a colon", {"hello\r\n\r\n"},
     {{WireStatus::kBroken, "not a header line"}}, false},
    {"lines ended by a line feed alone", {"Content-Length: 2\n\n{}"},
     {{WireStatus::kBroken, "line feed without a carriage return"}}, false},
    {"the input ends inside a header", {frame(kInit), "Content-Len"},
     {{WireStatus::kMessage, kInit}, {WireStatus::kBroken, "ended inside a message's header"}}, true},
    {"the input ends inside a body", {"Content-Length: 20\r\n\r\n{\"s"},
     {{WireStatus::kBroken, "ended inside a message's body (3 of 20 bytes)"},
      {WireStatus::kBroken, "ended inside a message's body (3 of 20 bytes)"}}, true},
    {"the input ends after the header", {"Content-Length: 2\r\n\r\n"},
     {{WireStatus::kBroken, "(0 of 2 bytes)"}}, true},
};

// Lets a failed comparison print words instead of numbers. The switch has no default, so a
// compiler can warn when a status is added and not named here; the return after it serves values
// outside the enum.
const char* status_name(WireStatus status) {
    switch (status) {
        case WireStatus::kMessage: return "message";
        case WireStatus::kRefused: return "refused";
        case WireStatus::kBroken: return "broken";
        case WireStatus::kEnd: return "end";
        case WireStatus::kStopped: return "stopped";
    }
    return "?";
}

TEST(WireRead, GoodAndBadStreams) {
    for (const ReadCase& c : kReadCases) {
        SCOPED_TRACE(c.name);
        // A copy, since reading erases the chunks and the table is const.
        Chunks chunks{c.chunks};
        WireReader reader = reader_of(chunks);
        for (std::size_t i = 0; i < c.reads.size(); ++i) {
            SCOPED_TRACE("read " + std::to_string(i + 1));
            const Expect& want = c.reads[i];
            const WireRead got = wire_read(reader);
            // Stops the whole test on a mismatch: the fields checked below mean something only for
            // the right status, and later reads depend on where this one left the stream.
            ASSERT_STREQ(status_name(got.status), status_name(want.status)) << got.error;
            if (want.status == WireStatus::kMessage) {
                EXPECT_EQ(got.message, json::parse(want.what));
            } else if (!want.what.empty()) {
                EXPECT_NE(got.error.find(want.what), std::string::npos) << got.error;
            }
            if (want.status == WireStatus::kRefused) {
                // A refusal that found no usable seq has an empty optional, which becomes the -1
                // of the table.
                EXPECT_EQ(got.seq.value_or(-1), want.seq);
                EXPECT_EQ(got.command, want.command);
            }
        }
        // Checked after the last read, so it covers all the reads of the case.
        EXPECT_EQ(chunks.asked_past, c.waits);
        // What a header announced is never held before it comes: the buffer follows the bytes.
        std::size_t given = 0;
        // Counted from the table's own chunks; those in `chunks` have been consumed by now.
        for (const std::string& chunk : c.chunks) given += chunk.size();
        // Cases that really deliver 1 MiB or more are left out, as their buffer has to grow that
        // far. The row announcing 100 MB gives only 9 bytes of body, so a buffer sized from its
        // header would show up here.
        if (given < 1024 * 1024) {
            EXPECT_LT(reader.buffer.capacity(), std::size_t(1024 * 1024));
        }
    }
}

TEST(WireRead, SignalWithGiveUpStopsAndReadingGoesOn) {
    // The signal falls between the header's first line and its blank line, so the reader is
    // stopped with half a header in hand.
    Chunks chunks{{"Content-Length: " + std::to_string(kInit.size()) + "\r\n", kSignal, "\r\n" + kInit}};
    // Asked after the interrupted read; answering true turns the signal into kStopped instead of
    // another try.
    WireReader reader = reader_of(chunks, [] { return true; });
    EXPECT_EQ(wire_read(reader).status, WireStatus::kStopped);
    // Unlike kBroken, kStopped does not last. The length line read before the signal must have
    // been kept, as the remaining chunk holds only the blank line and the body.
    const WireRead read = wire_read(reader);
    ASSERT_EQ(read.status, WireStatus::kMessage) << read.error;
    EXPECT_EQ(read.message, json::parse(kInit));
}

// Owns both ends of a pipe and closes what is still open when the test leaves, also when an ASSERT
// returns early.
struct Pipe {
    int fds[2] = {-1, -1};
    // The flags apply to both ends. EXPECT is used because ASSERT returns from its function, which
    // a constructor does not allow. If the call fails, both descriptors stay -1 and the destructor
    // skips them.
    Pipe(int flags = 0) { EXPECT_EQ(pipe2(fds, flags), 0); }
    ~Pipe() {
        for (int fd : fds)
            if (fd >= 0) close(fd);
    }
    // Gives the reader an end of input. The -1 keeps the destructor from closing the number a
    // second time, when it might already belong to another file.
    void close_write() {
        close(fds[1]);
        fds[1] = -1;
    }
};

TEST(WireRead, FromAPipe) {
    Pipe pipe;
    // The third message announces 9 bytes and brings 2, so the end of the pipe falls inside its
    // body.
    const std::string bytes = frame(kInit) + frame(kNext) + "Content-Length: 9\r\n\r\n{}";
    ASSERT_EQ(write(pipe.fds[1], bytes.data(), bytes.size()), ssize_t(bytes.size()));
    // Without this the third read would wait for the 7 missing bytes, since this test itself holds
    // the write end.
    pipe.close_write();
    WireReader reader = wire_reader_fd(pipe.fds[0]);
    EXPECT_EQ(wire_read(reader).message, json::parse(kInit));
    EXPECT_EQ(wire_read(reader).message, json::parse(kNext));
    const WireRead last = wire_read(reader);
    EXPECT_EQ(last.status, WireStatus::kBroken);
    EXPECT_NE(last.error.find("(2 of 9 bytes)"), std::string::npos) << last.error;
}

TEST(WireRead, AnEmptyPipeThatDoesNotBlockAsksWhetherToGiveUp) {
    // With O_NONBLOCK, reading an empty pipe whose write end is open fails at once with EAGAIN
    // instead of waiting.
    Pipe pipe(O_NONBLOCK);
    int asked = 0;
    // Says no the first time and yes the second, so the reader has to try once more before it
    // stops: two questions in all.
    WireReader reader = wire_reader_fd(pipe.fds[0], [&asked] { return ++asked == 2; });
    EXPECT_EQ(wire_read(reader).status, WireStatus::kStopped);
    EXPECT_EQ(asked, 2);
    const std::string bytes = frame(kNext);
    ASSERT_EQ(write(pipe.fds[1], bytes.data(), bytes.size()), ssize_t(bytes.size()));
    // The same reader takes a message that arrives after it gave up.
    EXPECT_EQ(wire_read(reader).message, json::parse(kNext));
}

// ---------------------------------------------------------------- writing

// Takes at most `most` bytes a call; the calls and the bytes are kept.
struct Taken {
    // The largest size_t, so by default each call takes all it is offered.
    std::size_t most = std::size_t(-1);
    // One entry for each call, so a test can tell how a message was divided as well as what it
    // said.
    std::vector<std::string> calls;
    std::string bytes() const {
        std::string all;
        for (const std::string& call : calls) all += call;
        return all;
    }
};

// Returns a short count when `most` is smaller than the offer, as write() may. The writer refers
// to `taken`, which must outlive it.
WireWriter writer_of(Taken& taken) {
    return wire_writer([&taken](const char* from, std::size_t size) -> ssize_t {
        const std::size_t count = std::min(size, taken.most);
        taken.calls.emplace_back(from, count);
        return ssize_t(count);
    });
}

TEST(WireWrite, ResponsesAndEventsWithHeadersAndSeq) {
    Taken taken;
    WireWriter writer = writer_of(taken);
    // The 1 is the seq of the request being answered; the message's own seq is added by the
    // writer, counting from 1 across responses and events alike.
    ASSERT_TRUE(wire_write(writer, wire_response(1, "initialize", true, {}, {{"supportsStepBack", true}})));
    ASSERT_TRUE(wire_write(writer, wire_event("initialized")));
    ASSERT_TRUE(wire_write(writer, wire_response(2, "evaluate", false, "no symbol 'Strat'")));
    ASSERT_TRUE(wire_write(writer, wire_event("stopped", {{"reason", "entry"}, {"threadId", 1}})));
    ASSERT_EQ(taken.calls.size(), 4u);  // each in one write
    // The JSON library sorts an object's keys, so the text is predictable. The body is 46 bytes
    // long, and its seq is 2 because one response went out before it.
    EXPECT_EQ(taken.calls[1],
              "Content-Length: 46\r\n\r\n{\"event\":\"initialized\",\"seq\":2,\"type\":\"event\"}");

    // Whole objects are compared, so these also show what is left out: no "message" on a success,
    // and no "body" where none was given.
    const json want[] = {
        {{"seq", 1}, {"type", "response"}, {"request_seq", 1}, {"success", true},
         {"command", "initialize"}, {"body", {{"supportsStepBack", true}}}},
        {{"seq", 2}, {"type", "event"}, {"event", "initialized"}},
        {{"seq", 3}, {"type", "response"}, {"request_seq", 2}, {"success", false},
         {"command", "evaluate"}, {"message", "no symbol 'Strat'"}},
        {{"seq", 4}, {"type", "event"}, {"event", "stopped"},
         {"body", {{"reason", "entry"}, {"threadId", 1}}}},
    };
    // What was written reads back through the reader as it was meant.
    Chunks chunks{{taken.bytes()}};
    WireReader reader = reader_of(chunks);
    for (const json& message : want) {
        const WireRead read = wire_read(reader);
        ASSERT_EQ(read.status, WireStatus::kMessage) << read.error;
        EXPECT_EQ(read.message, message);
    }
    // Nothing is left over after the fourth message, so the lengths in the headers add up to the
    // bytes written.
    EXPECT_EQ(wire_read(reader).status, WireStatus::kEnd);
    EXPECT_EQ(writer.last_seq, 4);
}

TEST(WireWrite, ASinkThatTakesLittleGetsAllOfIt) {
    Taken taken;
    // The 100 letters alone need at least 15 calls of 7 bytes, so the writer must go on from where
    // each short write ended.
    taken.most = 7;
    WireWriter writer = writer_of(taken);
    const json event = wire_event("output", {{"output", std::string(100, 'o')}});
    ASSERT_TRUE(wire_write(writer, event));
    EXPECT_GT(taken.calls.size(), 10u);
    // The event is built without a seq and wire_write leaves it so; this copy gets the 1 that a
    // new writer gives its first message.
    json sent = event;
    sent["seq"] = 1;
    EXPECT_EQ(taken.bytes(), wire_frame(sent));
}

TEST(WireWrite, TextThatIsNotUtf8GoesOutReplaced) {
    Taken taken;
    WireWriter writer = writer_of(taken);
    // The literal is split because b is a hex digit and would otherwise be read as part of the
    // \xff escape. The byte ff cannot occur in UTF-8, and the reader refuses a body containing it
    // as not JSON.
    ASSERT_TRUE(wire_write(writer, wire_event("output", {{"output", "a\xff" "b"}})));
    Chunks chunks{{taken.bytes()}};
    WireReader reader = reader_of(chunks);
    const WireRead read = wire_read(reader);
    ASSERT_EQ(read.status, WireStatus::kMessage) << read.error;
    // The three bytes are U+FFFD, the replacement character, in UTF-8; the letters around it are
    // untouched.
    EXPECT_EQ(read.message["body"]["output"], "a\xef\xbf\xbd" "b");
}

TEST(WireWrite, FailuresAndSignals) {
    struct Case {
        const char* name;
        // A -1 makes the call return 0, a sink that accepts nothing without an error. The last
        // entry repeats for further calls.
        std::vector<int> errors;   // errno of each call before the sink takes the bytes; 0: takes
        bool give_up;
        bool written;
        const char* error;
    };
    const Case cases[] = {
        {"a reader that went away", {EPIPE}, false, false, "Broken pipe"},
        {"a sink that takes nothing", {-1}, false, false, "failed"},
        {"a signal, waiting on", {EINTR, EINTR, 0}, false, true, ""},
        {"a signal, giving up", {EINTR, 0}, true, false, "given up at a signal"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::size_t call = 0;
        std::string got;
        WireWriter writer = wire_writer(
            [&](const char* from, std::size_t size) -> ssize_t {
                // The index stops at the last entry. With {EINTR, EINTR, 0} the first two calls
                // fail and the third takes the bytes; with {EPIPE} each call fails alike.
                const int error = c.errors[std::min(call++, c.errors.size() - 1)];
                if (error == 0) {
                    got.append(from, size);
                    return ssize_t(size);
                }
                // A writer that merely tried again after 0 would never finish, so this has to end
                // as a failure.
                if (error < 0) return 0;
                errno = error;
                return -1;
            },
            [&c] { return c.give_up; });
        // In the last case a second call would succeed, so false shows that give_up was obeyed
        // before another try.
        EXPECT_EQ(wire_write(writer, wire_event("terminated")), c.written);
        // An empty expected text is found in any string, so the successful case passes here.
        EXPECT_NE(writer.error.find(c.error), std::string::npos) << writer.error;
        if (c.written) {
            // After the two signals the message still begins with its header, with nothing sent
            // ahead of it.
            EXPECT_EQ(got.find("Content-Length: "), 0u);
        }
    }
}

TEST(WireWrite, AnsweringARefusedMessage) {
    // Both are refused, but differently: the first lacks only its type and can still be named, the
    // second is an array with neither seq nor command.
    Chunks chunks{{frame(R"({"seq":3,"command":"next"})") + frame("[]")}};
    WireReader reader = reader_of(chunks);
    // Each wire_read takes the next message, so the two refusals must be made in this order.
    const json named = wire_refusal(wire_read(reader));
    EXPECT_EQ(named, json({{"type", "response"}, {"request_seq", 3}, {"success", false},
                           {"command", "next"}, {"message", "the message has no \"type\" string"}}));
    const json unnamed = wire_refusal(wire_read(reader));
    // With no seq to refer to, the answer uses 0, and an empty command, so both fields are still
    // present.
    EXPECT_EQ(unnamed["request_seq"], 0);
    EXPECT_EQ(unnamed["command"], "");
    EXPECT_EQ(unnamed["success"], false);
}

}  // namespace
