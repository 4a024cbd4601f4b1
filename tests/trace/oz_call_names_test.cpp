// oz_call_names_test.cpp: the record written for each OZ call code.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "trace/trace.h"

namespace {

// These tests pin the exact text written for an OZ call, given its code, a second byte and the Z80
// register A. Most go through this helper, which loads A into the shared emu state, has
// oz_call_record fill a local buffer and returns the result as a string. One table holds
// hand-picked edge cases, while four listings drive a sweep over every possible byte value. A last
// test sends records through trace_oz_call to a stream of its own and reads them back. Since emu
// is global, A has to be set before each call whose text depends on it.
std::string record(uint8_t code, uint8_t second, uint8_t a = 0x41) {
    // A is the high byte of AF, so 0x41 becomes 0x4100 and the flags are zero.
    emu.cpu.AF = static_cast<uint16_t>(a << 8);
    // The extra byte holds the terminating NUL of the longest record.
    char out[kOzCallRecordMax + 1];
    const std::size_t length = oz_call_record(code, second, out);
    // Measuring the buffer as a C string checks that the returned length leaves out the NUL and
    // that no NUL comes earlier in the text.
    EXPECT_EQ(length, std::string(out).size());
    return std::string(out, length);
}

struct OzCase {
    uint8_t code;
    uint8_t second;
    // Only the rows for code 0x27 depend on this; the others leave it 0.
    uint8_t a;
    const char* text;
};

// Two fallback texts are told apart here. A group code (0x06, 0x09 or 0x0C) with an unlisted
// second byte gives "rst 20", as 0x06 0xC8 does, because that group starts at 0xCA. A first byte
// that is neither a group nor a one-byte code gives "Rst 20h", as 0x22 does.
const OzCase kEdgeCases[] = {
    {0x06, 0xD4, 0, "Alter screen info\n"},
    {0x06, 0xD5, 0, "rst 20\n"},  // odd second byte inside the group's range
    {0x06, 0x10, 0, "rst 20\n"},
    {0x06, 0xC8, 0, "rst 20\n"},  // just below the group's first entry
    {0x09, 0x63, 0, "Unlink alarm block from the alarm chain\n"},  // the one odd entry
    {0x09, 0x6E, 0, "rst 20\n"},  // the gap between 0x6C and 0x70
    {0x09, 0x02, 0, "rst 20\n"},
    {0x09, 0x7A, 0, "rst 20\n"},
    {0x0C, 0x24, 0, "Scan for card usage\n"},
    {0x0C, 0x26, 0, "rst 20\n"},
    {0xD2, 0xC4, 0, "Rst 20h\n"},  // the operand of CALL 0xC4D2, as the key-wait hook sees it
    {0x00, 0x00, 0, "Rst 20h\n"},
    {0x22, 0x00, 0, "Rst 20h\n"},  // between two one-byte codes
    {0x90, 0x00, 0, "Rst 20h\n"},  // past the last one-byte code
    {0x21, 0x06, 0, "Exit application\n"},  // a one-byte call ignores the second byte
    {0x8D, 0xFF, 0, "Serial interface\n"},
    // The character call shows A: printable ASCII quoted, anything else as hex.
    {0x27, 0x00, 'A', "Write character to standard output: 'A'\n"},
    {0x27, 0x00, ' ', "Write character to standard output: ' '\n"},
    {0x27, 0x00, '~', "Write character to standard output: '~'\n"},
    {0x27, 0x00, '\'', "Write character to standard output: '''\n"},
    {0x27, 0x00, 0x1F, "Write character to standard output: 1fh\n"},
    {0x27, 0x00, 0x7F, "Write character to standard output: 7fh\n"},
    {0x27, 0x00, 0x0D, "Write character to standard output: 0dh\n"},
    {0x27, 0x00, 0x00, "Write character to standard output: 00h\n"},
    {0x27, 0x00, 0xFF, "Write character to standard output: ffh\n"},
};

TEST(OzCallNames, EdgeCases) {
    for (const OzCase& c : kEdgeCases) {
        // The unary plus turns the uint8_t into an int, so a failure message shows a hex number
        // instead of a raw character.
        EXPECT_EQ(record(c.code, c.second, c.a), c.text)
            << std::hex << "code " << +c.code << " second " << +c.second;
    }
}

// The names as the system lists them, taken down separately from the table.
struct Listed {
    // The call code itself in kOneByte, but the second byte in the three group listings.
    uint8_t key;
    // Compared byte for byte, so spelling, capitals and the final newline all count.
    const char* text;
};

// The keys run from 0x21 to 0x8D in steps of 3, which makes 37. The text for 0x27 ends in 'A'
// because record() defaults A to 0x41.
const Listed kOneByte[] = {
    {0x21, "Exit application\n"}, {0x24, "Send character directly to printer filter\n"},
    {0x27, "Write character to standard output: 'A'\n"},
    {0x2A, "Read character from standard input\n"},
    {0x2D, "Read character from standard input, with timeout\n"}, {0x30, "Examine input\n"},
    {0x33, "Purge keyboard buffer\n"}, {0x36, "Unget byte\n"},
    {0x39, "Get byte from file or device\n"}, {0x3C, "File put byte\n"},
    {0x3F, "File get byte with timeout\n"}, {0x42, "File put byte with timeout\n"},
    {0x45, "Move bytes between stream and memory\n"}, {0x48, "File read miscellaeneous\n"},
    {0x4B, "File write miscellaeneous\n"}, {0x4E, "Open memory (allocate memory pool)\n"},
    {0x51, "Close memory (free memory pool)\n"}, {0x54, "Allocate memory\n"},
    {0x57, "Free memory\n"}, {0x5A, "Get current binding\n"}, {0x5D, "Set new binding\n"},
    {0x60, "Bind in extended address\n"}, {0x63, "Restore bindings after OS_BIX\n"},
    {0x66, "Enquiry\n"}, {0x69, "specify\n"}, {0x6C, "save and restore\n"},
    {0x6F, "Examine special condition\n"}, {0x72, "Get error context\n"},
    {0x75, "Set error handler\n"}, {0x78, "Update small timer\n"},
    {0x7B, "Miscellaneous os functions\n"}, {0x7E, "Wait for event\n"},
    {0x81, "Alarm manipulation\n"}, {0x84, "CLI interface\n"}, {0x87, "The DOR interface\n"},
    {0x8A, "Select fast code\n"}, {0x8D, "Serial interface\n"},
};

// Every even second byte from 0xCA to 0xFE, 27 in all.
const Listed kGroup06[] = {
    {0xCA, "Write token base\n"}, {0xCC, "Write token\n"}, {0xCE, "Write to prefix sequence\n"},
    {0xD0, "initialise prefix sequence\n"}, {0xD2, "Allocate explicit page\n"},
    {0xD4, "Alter screen info\n"}, {0xD6, "Delay a given period\n"}, {0xD8, "Bleep\n"},
    {0xDA, "Copy bytes to extended address\n"}, {0xDC, "Copy bytes from extended address\n"},
    {0xDE, "Free tri handle\n"}, {0xE0, "Verify tri-handle\n"}, {0xE2, "Allocate tri handle\n"},
    {0xE4, "File rename\n"}, {0xE6, "File Delete\n"}, {0xE8, "Internal close\n"},
    {0xEA, "Internal open\n"}, {0xEC, "Switch machine off\n"},
    {0xEE, "Fetch information about process and card useage\n"},
    {0xF0, "Eprom program routine\n"}, {0xF2, "Hardware time manipulation\n"},
    {0xF4, "Pipedream map control\n"}, {0xF6, "Quit process\n"},
    {0xF8, "Stack current file process\n"}, {0xFA, "Enter an application\n"},
    {0xFC, "Poll for an application\n"}, {0xFE, "Open director memory\n"},
};

// The even second bytes from 0x06 to 0x78 would be 58; 0x6E is absent and the odd 0x63 is added,
// so the total is 58 again.
const Listed kGroup09[] = {
    {0x06, "Converts an ASCII string to an internal binary date\n"},
    {0x08, "Write internal date as ASCII string\n"},
    {0x0A, "Convert an ASCII string to a time in internal format\n"},
    {0x0C, "Write internal time as ASCII string\n"},
    {0x0E, "Send date and time to standard output\n"},
    {0x10, "Converts an ASCII string to a binary number\n"},
    {0x12, "Write nummer as decimal ASCII string\n"},
    {0x14, "Convert internal format date to zoned format\n"},
    {0x16, "Convert zoned format date to internal format\n"},
    {0x18, "Get (read) machine date in internal format\n"},
    {0x1A, "Get (read) machine time in internal format\n"},
    {0x1C, "Put (set) machine date\n"}, {0x1E, "Put (set) machine time\n"},
    {0x20, "Miscellaenous time operations\n"}, {0x22, "Open filter\n"},
    {0x24, "Close filter\n"}, {0x26, "Write character to filter\n"},
    {0x28, "Read from filter\n"}, {0x2A, "Flush filter\n"},
    {0x2C, "push character back into filter\n"},
    {0x2E, "Send newline (CR/LF) to standard output\n"}, {0x30, "Classify character\n"},
    {0x32, "Skip character\n"}, {0x34, "Skip to delimiter\n"}, {0x36, "Skip to value\n"},
    {0x38, "System input line routine\n"}, {0x3A, "Write string\n"},
    {0x3C, "Write string from extended address\n"}, {0x3E, "Read byte at extended address\n"},
    {0x40, "Write byte at extended address\n"},
    {0x42, "Compare null-terminated strings, one local, one extend\n"},
    {0x44, "Index next entry in linked list\n"}, {0x46, "Insert an entry into a linked list\n"},
    {0x48, "Delete an entry from linked list\n"}, {0x4A, "Display an interactive error box\n"},
    {0x4C, "Return a pointer to a system error message\n"}, {0x4E, "Compress a file\n"},
    {0x50, "Expand a filename\n"}, {0x52, "Open wildcard handler\n"},
    {0x54, "Close wildcard handle\n"}, {0x56, "Fetch next match for wildcard string\n"},
    {0x58, "Parse filename\n"}, {0x5A, "Parse filename segment\n"},
    {0x5C, "Match filename segment to wildcard string\n"},
    {0x5E, "read and write to filename segments\n"},
    {0x60, "Open file (filename may include wildcards)\n"}, {0x62, "Close file\n"},
    {0x63, "Unlink alarm block from the alarm chain\n"}, {0x64, "Delete a file\n"},
    {0x66, "Rename file\n"}, {0x68, "Allocate alarmblock\n"}, {0x6A, "Free alarm block\n"},
    {0x6C, "Link an alarm block into the alarm chain\n"}, {0x70, "Process an expired alarm\n"},
    {0x72, "16-bit unsinged multiplication\n"}, {0x74, "16-bit unsigned division\n"},
    {0x76, "24-bit unsinged multiplication\n"}, {0x78, "24-bit unsigned division\n"},
};

// Every even second byte from 0x06 to 0x24, 16 in all.
const Listed kGroup0C[] = {
    {0x06, "Initilise the Director\n"}, {0x08, "Exciting current application\n"},
    {0x0A, "Enter new application\n"}, {0x0C, "Name current application\n"},
    {0x0E, "Read new CLI\n"}, {0x10, "Write to CLI\n"}, {0x12, "Print to CLI\n"},
    {0x14, "Invoke new CLI\n"}, {0x16, "Handle Director/CLI enquires\n"},
    {0x18, "Handle Director/CLI settings\n"}, {0x1A, "Pass alternative character\n"},
    {0x1C, "Rebind streams\n"}, {0x1E, "Examine CLI input\n"}, {0x20, "Screen driver call\n"},
    {0x22, "Poll for card usage\n"}, {0x24, "Scan for card usage\n"},
};

// Taking the array by reference keeps its length N, which the range-based loop needs. The caller
// passes the fallback because group codes and one-byte codes have different ones.
template <std::size_t N>
const char* listed_text(const Listed (&list)[N], int key, const char* otherwise) {
    for (const Listed& l : list) {
        // The first match wins, so a duplicated key would hide the later row.
        if (l.key == key) return l.text;
    }
    return otherwise;
}

// Every key of each part of the listing gives its text and no other key gives one.
TEST(OzCallNames, EveryListedTextAndNothingElse) {
    // The sweep alone would still pass if an entry were missing from both the listing and the
    // table, since both sides would then give the fallback. The fixed counts catch that.
    EXPECT_EQ(std::size(kOneByte), 37u);
    EXPECT_EQ(std::size(kGroup06), 27u);
    EXPECT_EQ(std::size(kGroup09), 58u);
    EXPECT_EQ(std::size(kGroup0C), 16u);
    // The counter is an int because a uint8_t would wrap from 255 to 0 and the loop would never
    // end.
    for (int second = 0; second < 256; ++second) {
        const auto s = static_cast<uint8_t>(second);
        EXPECT_EQ(record(0x06, s), listed_text(kGroup06, second, "rst 20\n")) << second;
        EXPECT_EQ(record(0x09, s), listed_text(kGroup09, second, "rst 20\n")) << second;
        EXPECT_EQ(record(0x0C, s), listed_text(kGroup0C, second, "rst 20\n")) << second;
    }
    for (int code = 0; code < 256; ++code) {
        // For these three the text depends on the second byte, which the loop above has already
        // covered.
        if (code == 0x06 || code == 0x09 || code == 0x0C) continue;
        const char* expected = listed_text(kOneByte, code, "Rst 20h\n");
        // Both second bytes used here name a call in some group: 0x06 in groups 0x09 and 0x0C,
        // 0xD4 in group 0x06. A one-byte code must give the same text with either, so a lookup
        // that strayed into a group would show.
        EXPECT_EQ(record(static_cast<uint8_t>(code), 0x06), expected) << code;
        EXPECT_EQ(record(static_cast<uint8_t>(code), 0xD4), expected) << code;
    }
}

TEST(OzCallNames, WritesToAForeignStreamAsIs) {
    std::FILE* other = std::tmpfile();
    // Stops the test here, as the calls below need an open stream.
    ASSERT_NE(other, nullptr);
    // A holds 0x0D, a carriage return, which the second record must show as "0dh" and not as a raw
    // control character.
    emu.cpu.AF = 0x0D00;
    trace_oz_call(0x06, 0xD8, other);
    trace_oz_call(0x27, 0x00, other);
    trace_oz_call(0x09, 0x6E, other);
    // A stream open for update needs a flush or a reposition between writing and reading; this
    // does it and returns to the start.
    std::rewind(other);
    char text[256] = {};
    // One byte less than the buffer is read, so the text stays NUL-terminated. The three records
    // take 6 + 40 + 7 = 53 bytes, well within it.
    const std::size_t length = std::fread(text, 1, sizeof text - 1, other);
    // Closing also deletes the temporary file, and doing it before the check means a mismatch
    // leaves nothing open.
    std::fclose(other);
    // The records must follow one another in call order with nothing added between them.
    EXPECT_EQ(std::string(text, length),
              "Bleep\nWrite character to standard output: 0dh\nrst 20\n");
}

}  // namespace
