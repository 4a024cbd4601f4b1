// adapter_test.cpp: requests the adapter refuses, each answered by an error response naming what
// was wrong, before anything starts the machine.
#include "dap/adapter.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dap/wire.h"

namespace {

using nlohmann::json;

// One row of the table: a short conversation and the error it must end in. The requests go in as
// one input stream, so the earlier ones only set up the state in which the last is refused. The
// message is searched for inside the response's text and need not be all of it.
struct BadRequest {
    const char* name;
    std::vector<std::string> requests;  // bodies, in order; the last one's response is checked
    const char* message;                // a part of that response's message
};

// Takes seq 1, which is why the requests that follow it use 2. It has to stay above kBadRequests:
// within one source file such objects are built in order of definition, and the table copies this
// string.
const std::string kInitialize = R"({"seq":1,"type":"request","command":"initialize","arguments":{"adapterID":"korvalt"}})";

// The arguments are pasted in as raw JSON text, not quoted or checked, so a row can also pass
// something that is no object, such as "[1]". The seq is 2 even when launch is sent alone.
std::string launch(const std::string& arguments) {
    return R"({"seq":2,"type":"request","command":"launch","arguments":)" + arguments + "}";
}

const BadRequest kBadRequests[] = {
    {"a request before initialize", {R"({"seq":1,"type":"request","command":"threads"})"},
     "threads: the first request must be initialize"},
    {"launch before initialize", {launch(R"({"demo":true})")}, "the first request must be initialize"},
    {"an unknown command", {kInitialize, R"({"seq":2,"type":"request","command":"frobnicate"})"},
     "unknown command \"frobnicate\""},
    {"an unknown launch argument", {kInitialize, launch(R"({"demo":true,"romm":"x"})")},
     "unknown argument \"romm\""},
    {"demo not a boolean", {kInitialize, launch(R"({"demo":"yes"})")}, "demo must be true or false"},
    {"rom not a string", {kInitialize, launch(R"({"rom":12})")}, "rom must be a string"},
    {"symbols not a list", {kInitialize, launch(R"({"symbols":"demo.sym"})")}, "symbols must be a list of strings"},
    {"listings holding a number", {kInitialize, launch(R"({"listings":["a.lst",3]})")},
     "listings must be a list of strings"},
    {"rewindMb below 0", {kInitialize, launch(R"({"rewindMb":-1})")}, "rewindMb must be a whole number"},
    {"speed a word", {kInitialize, launch(R"({"speed":"fast"})")}, "speed must be a number or \"max\""},
    {"stopOnEntry a number", {kInitialize, launch(R"({"stopOnEntry":1})")}, "stopOnEntry must be true or false"},
    {"arguments not an object", {kInitialize, launch("[1]")}, "its arguments are not an object"},
    // What the command line says of an option is said of the launch argument it came from.
    {"a key file that cannot be read", {kInitialize, launch(R"({"keysFile":"/nonexistent/keys"})")},
     "launch: keysFile: cannot read"},
    {"continue before launch", {kInitialize, R"({"seq":2,"type":"request","command":"continue"})"},
     "continue: the machine is not running"},
    {"stepBack before launch", {kInitialize, R"({"seq":2,"type":"request","command":"stepBack"})"},
     "stepBack: the machine is not running"},
    {"reverseContinue before launch", {kInitialize, R"({"seq":2,"type":"request","command":"reverseContinue"})"},
     "reverseContinue: the machine is not running"},
    {"restart before launch", {kInitialize, R"({"seq":2,"type":"request","command":"restart"})"},
     "restart: the machine is not running"},
    {"readMemory before launch",
     {kInitialize, R"({"seq":2,"type":"request","command":"readMemory","arguments":{"memoryReference":"0x6000","count":4}})"},
     "readMemory: the machine is not running"},
    {"disassemble before launch",
     {kInitialize, R"({"seq":2,"type":"request","command":"disassemble","arguments":{"memoryReference":"0x0000","instructionCount":4}})"},
     "disassemble: the machine is not running"},
    {"a breakpoint line that is a word",
     {kInitialize, R"({"seq":2,"type":"request","command":"setBreakpoints","arguments":{"source":{"path":"a.asm"},"breakpoints":[{"line":"ten"}]}})"},
     "setBreakpoints: an argument of the wrong type"},
};

// The responses dap_serve writes for `requests`, the input ending after them.
std::vector<json> serve(const std::vector<std::string>& requests, std::vector<std::string>& started) {
    // Everything runs on one thread: the whole input is written before dap_serve reads any of it.
    // It must therefore fit in the pipe's buffer, or the write below would block for good.
    int in[2];
    EXPECT_EQ(pipe(in), 0);
    std::string input;
    // The length counts the bytes of the body alone, not the header or its blank line.
    for (const std::string& body : requests)
        input += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    EXPECT_EQ(write(in[1], input.data(), input.size()), ssize_t(input.size()));
    // With the write end closed, the adapter meets the end of input after the last request instead
    // of waiting for another.
    close(in[1]);
    // A file takes output of any length without a reader at the other end, and can be read again
    // from its start.
    FILE* out = std::tmpfile();
    // Stands in for starting the machine: it notes the options it was given and answers with an
    // error text, so nothing runs. A request refused earlier leaves `started` empty.
    const DapStart start = [&](const std::vector<std::string>& options, SessionOptions&) -> std::string {
        started = options;
        return "--keys-file: cannot read \"/nonexistent/keys\": No such file or directory";
    };
    const DapFinish finish = [](const RunResult& result) { return result.status; };
    // Refused requests do not make the serving itself fail: the result is still 0.
    EXPECT_EQ(dap_serve(in[0], fileno(out), start, finish), 0);
    close(in[0]);
    std::fflush(out);
    // The reader uses the same descriptor, whose offset stands after the last byte written.
    lseek(fileno(out), 0, SEEK_SET);
    WireReader reader = wire_reader_fd(fileno(out));
    std::vector<json> responses;
    // Events are dropped, so the result lines up with the requests; reading stops at the first
    // status that is not a message.
    for (WireRead read = wire_read(reader); read.status == WireStatus::kMessage; read = wire_read(reader))
        if (read.message["type"] == "response") responses.push_back(read.message);
    // This closes the descriptor the reader was using too, so it comes after the loop.
    std::fclose(out);
    return responses;
}

TEST(DapAdapter, BadRequestsAreAnsweredWithTheirFault) {
    for (const BadRequest& c : kBadRequests) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> started;
        const std::vector<json> responses = serve(c.requests, started);
        // One response for each request, the accepted ones included. It has to stop the test on
        // failure, because back() needs a response to be there.
        ASSERT_EQ(responses.size(), c.requests.size());
        const json& last = responses.back();
        EXPECT_FALSE(last["success"].get<bool>());
        const json& request = json::parse(c.requests.back());
        // A refusal still carries the seq and command of its request, which is how a client
        // matches the two.
        EXPECT_EQ(last["request_seq"], request["seq"]);
        EXPECT_EQ(last["command"], request["command"]);
        // A response without a message counts as an empty text, which fails the search rather than
        // throwing.
        EXPECT_NE(last.value("message", "").find(c.message), std::string::npos) << last.dump();
        // Only the launch whose arguments were all sound reaches the machine.
        EXPECT_EQ(!started.empty(), std::string(c.name) == "a key file that cannot be read");
    }
}

// Launch arguments become the command line's options, each list item one option.
TEST(DapAdapter, LaunchArgumentsBecomeOptions) {
    std::vector<std::string> started;
    // The responses are not looked at; what matters is the list the start callback stored.
    serve({kInitialize, launch(R"({"demo":true,"symbols":["a.sym","b.sym"],"keys":"x{Enter}","speed":"max","rewindMb":16,"stopOnEntry":true,"listings":["a.lst"],"type":"korvalt","name":"Debug"})")},
          started);
    const std::vector<std::string> expected = {"--demo", "--symbols", "a.sym", "--symbols", "b.sym",
                                               "--keys", "x{Enter}", "--speed", "max", "--rewind-mb", "16"};
    // The order is left open. Eleven texts are expected, and stopOnEntry, listings, type and name
    // are not among them: they add no option.
    EXPECT_EQ(started.size(), expected.size());
    for (const std::string& option : expected)
        EXPECT_NE(std::find(started.begin(), started.end(), option), started.end()) << option;
}

}  // namespace
