// oz_call_names.cpp: plain-English names of the OZ system calls, keyed by the bytes after RST 20h.
//
// Texts are kept as the system shows them, spelling included. Every record ends its line.
#include <cstring>
#include <string>

#include "cpu/registers.h"
#include "trace/trace.h"

namespace {

// One-byte calls: 0x21 to 0x8D in steps of 3.
constexpr OzCallName kOneByteCalls[] = {
    {0x21, "Exit application\n"},
    {0x24, "Send character directly to printer filter\n"},
    {0x27, "Write character to standard output: "},  // the character in A follows
    {0x2A, "Read character from standard input\n"},
    {0x2D, "Read character from standard input, with timeout\n"},
    {0x30, "Examine input\n"},
    {0x33, "Purge keyboard buffer\n"},
    {0x36, "Unget byte\n"},
    {0x39, "Get byte from file or device\n"},
    {0x3C, "File put byte\n"},
    {0x3F, "File get byte with timeout\n"},
    {0x42, "File put byte with timeout\n"},
    {0x45, "Move bytes between stream and memory\n"},
    {0x48, "File read miscellaeneous\n"},
    {0x4B, "File write miscellaeneous\n"},
    {0x4E, "Open memory (allocate memory pool)\n"},
    {0x51, "Close memory (free memory pool)\n"},
    {0x54, "Allocate memory\n"},
    {0x57, "Free memory\n"},
    {0x5A, "Get current binding\n"},
    {0x5D, "Set new binding\n"},
    {0x60, "Bind in extended address\n"},
    {0x63, "Restore bindings after OS_BIX\n"},
    {0x66, "Enquiry\n"},
    {0x69, "specify\n"},
    {0x6C, "save and restore\n"},
    {0x6F, "Examine special condition\n"},
    {0x72, "Get error context\n"},
    {0x75, "Set error handler\n"},
    {0x78, "Update small timer\n"},
    {0x7B, "Miscellaneous os functions\n"},
    {0x7E, "Wait for event\n"},
    {0x81, "Alarm manipulation\n"},
    {0x84, "CLI interface\n"},
    {0x87, "The DOR interface\n"},
    {0x8A, "Select fast code\n"},
    {0x8D, "Serial interface\n"},
};

// Group 0x06: second bytes 0xCA to 0xFE, even values.
constexpr OzCallName kGroup06[] = {
    {0xCA, "Write token base\n"},
    {0xCC, "Write token\n"},
    {0xCE, "Write to prefix sequence\n"},
    {0xD0, "initialise prefix sequence\n"},
    {0xD2, "Allocate explicit page\n"},
    {0xD4, "Alter screen info\n"},
    {0xD6, "Delay a given period\n"},
    {0xD8, "Bleep\n"},
    {0xDA, "Copy bytes to extended address\n"},
    {0xDC, "Copy bytes from extended address\n"},
    {0xDE, "Free tri handle\n"},
    {0xE0, "Verify tri-handle\n"},
    {0xE2, "Allocate tri handle\n"},
    {0xE4, "File rename\n"},
    {0xE6, "File Delete\n"},
    {0xE8, "Internal close\n"},
    {0xEA, "Internal open\n"},
    {0xEC, "Switch machine off\n"},
    {0xEE, "Fetch information about process and card useage\n"},
    {0xF0, "Eprom program routine\n"},
    {0xF2, "Hardware time manipulation\n"},
    {0xF4, "Pipedream map control\n"},
    {0xF6, "Quit process\n"},
    {0xF8, "Stack current file process\n"},
    {0xFA, "Enter an application\n"},
    {0xFC, "Poll for an application\n"},
    {0xFE, "Open director memory\n"},
};

// Group 0x09: the even values 0x06 to 0x6C, 0x63, and the even values 0x70 to 0x78.
constexpr OzCallName kGroup09[] = {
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
    {0x1C, "Put (set) machine date\n"},
    {0x1E, "Put (set) machine time\n"},
    {0x20, "Miscellaenous time operations\n"},
    {0x22, "Open filter\n"},
    {0x24, "Close filter\n"},
    {0x26, "Write character to filter\n"},
    {0x28, "Read from filter\n"},
    {0x2A, "Flush filter\n"},
    {0x2C, "push character back into filter\n"},
    {0x2E, "Send newline (CR/LF) to standard output\n"},
    {0x30, "Classify character\n"},
    {0x32, "Skip character\n"},
    {0x34, "Skip to delimiter\n"},
    {0x36, "Skip to value\n"},
    {0x38, "System input line routine\n"},
    {0x3A, "Write string\n"},
    {0x3C, "Write string from extended address\n"},
    {0x3E, "Read byte at extended address\n"},
    {0x40, "Write byte at extended address\n"},
    {0x42, "Compare null-terminated strings, one local, one extend\n"},
    {0x44, "Index next entry in linked list\n"},
    {0x46, "Insert an entry into a linked list\n"},
    {0x48, "Delete an entry from linked list\n"},
    {0x4A, "Display an interactive error box\n"},
    {0x4C, "Return a pointer to a system error message\n"},
    {0x4E, "Compress a file\n"},
    {0x50, "Expand a filename\n"},
    {0x52, "Open wildcard handler\n"},
    {0x54, "Close wildcard handle\n"},
    {0x56, "Fetch next match for wildcard string\n"},
    {0x58, "Parse filename\n"},
    {0x5A, "Parse filename segment\n"},
    {0x5C, "Match filename segment to wildcard string\n"},
    {0x5E, "read and write to filename segments\n"},
    {0x60, "Open file (filename may include wildcards)\n"},
    {0x62, "Close file\n"},
    {0x63, "Unlink alarm block from the alarm chain\n"},
    {0x64, "Delete a file\n"},
    {0x66, "Rename file\n"},
    {0x68, "Allocate alarmblock\n"},
    {0x6A, "Free alarm block\n"},
    {0x6C, "Link an alarm block into the alarm chain\n"},
    {0x70, "Process an expired alarm\n"},
    {0x72, "16-bit unsinged multiplication\n"},
    {0x74, "16-bit unsigned division\n"},
    {0x76, "24-bit unsinged multiplication\n"},
    {0x78, "24-bit unsigned division\n"},
};

// Group 0x0C: second bytes 0x06 to 0x24, even values.
constexpr OzCallName kGroup0C[] = {
    {0x06, "Initilise the Director\n"},
    {0x08, "Exciting current application\n"},
    {0x0A, "Enter new application\n"},
    {0x0C, "Name current application\n"},
    {0x0E, "Read new CLI\n"},
    {0x10, "Write to CLI\n"},
    {0x12, "Print to CLI\n"},
    {0x14, "Invoke new CLI\n"},
    {0x16, "Handle Director/CLI enquires\n"},
    {0x18, "Handle Director/CLI settings\n"},
    {0x1A, "Pass alternative character\n"},
    {0x1C, "Rebind streams\n"},
    {0x1E, "Examine CLI input\n"},
    {0x20, "Screen driver call\n"},
    {0x22, "Poll for card usage\n"},
    {0x24, "Scan for card usage\n"},
};

// Takes the table by reference to an array, so N is deduced from the declaration and adding a row
// updates the count stored in OzCallNames with it. A plain pointer does not match the parameter
// and fails to compile, which keeps a wrong length from slipping in.
template <std::size_t N>
constexpr std::size_t count_of(const OzCallName (&)[N]) {
    return N;
}

// The one call whose text ends in a space instead of a line end: oz_call_record must append the
// character and the '\n' itself. It has to equal the code of that row in kOneByteCalls, or the
// row's line would stay open.
constexpr uint8_t kWriteCharacterCall = 0x27;

// Evaluated at compile time for the size checks below. Lengths include the '\n' in the text but
// not the terminating NUL.
template <std::size_t N>
constexpr std::size_t longest(const OzCallName (&names)[N]) {
    std::size_t most = 0;
    for (const OzCallName& name : names) {
        // char_traits is used because its length() works in a constant expression, which
        // std::strlen does not.
        const std::size_t length = std::char_traits<char>::length(name.text);
        if (length > most) most = length;
    }
    return most;
}

// A record is a text, or the character call's text with three characters and a line end.
static_assert(longest(kOneByteCalls) + 4 <= kOzCallRecordMax);
// Group texts are copied as they stand, so they are checked without the 4 extra characters. The
// fallbacks are not measured: at 7 and 8 characters they are shorter than the longest text of each
// table. The longest text of group 0x09, for example, takes 55 with its line end.
static_assert(longest(kGroup06) <= kOzCallRecordMax);
static_assert(longest(kGroup09) <= kOzCallRecordMax);
static_assert(longest(kGroup0C) <= kOzCallRecordMax);

// Linear search in which the first row with the code wins, so the rows need no particular order
// but a duplicate further down would never be shown. Returns nullptr when nothing matches, also
// for a count of 0, and leaves the choice of fallback to the caller.
const char* find_name(const OzCallName* names, std::size_t count, uint8_t code) {
    for (std::size_t i = 0; i < count; ++i) {
        if (names[i].code == code) return names[i].text;
    }
    return nullptr;
}

// The text of the call, or nullptr for the character-writing call, which has its own form.
const char* call_text(uint8_t code, uint8_t second) {
    // Groups are tried before the one-byte calls. Their codes 0x06, 0x09 and 0x0C lie below the
    // first one-byte code, 0x21, so no code can mean both.
    for (const OzCallGroup& group : OzCallNames.groups) {
        if (group.code != code) continue;
        const char* text = find_name(group.names, group.count, second);
        // A matching group settles the result even when the second byte is unknown: 0x06 with 0xCB
        // gives "rst 20\n" and never reaches the one-byte table.
        return text ? text : group.fallback;
    }
    // The second byte plays no part from here on, so for a one-byte call it may hold anything.
    // Code 0x27 is found here like the others and yields its unfinished text; an unlisted code
    // such as 0x22 gives "Rst 20h\n".
    const char* text = find_name(OzCallNames.one_byte, OzCallNames.one_byte_count, code);
    return text ? text : OzCallNames.fallback;
}

}  // namespace

// Every fallback ends its line, so the record after it starts a line of its own.
constinit const OzCallNameTable OzCallNames = {
    kOneByteCalls,
    count_of(kOneByteCalls),
    {
        {0x06, kGroup06, count_of(kGroup06), "rst 20\n"},
        {0x09, kGroup09, count_of(kGroup09), "rst 20\n"},
        {0x0C, kGroup0C, count_of(kGroup0C), "rst 20\n"},
    },
    "Rst 20h\n",
};

// Builds one complete line in out and returns its length without the NUL. The caller owns out and
// must provide kOzCallRecordMax + 1 bytes, since the compile-time checks limit the characters only
// and the NUL comes on top; nothing is checked at run time.
std::size_t oz_call_record(uint8_t code, uint8_t second, char* out) {
    const char* text = call_text(code, second);
    // Needs no null test: call_text replaces every failed lookup with a fallback text.
    std::size_t length = std::strlen(text);
    // Copies without the NUL, because the character form may still be appended; the terminator is
    // written once, at the end.
    std::memcpy(out, text, length);
    if (code == kWriteCharacterCall) {
        // The character goes out through A: printable ASCII as itself in quotes, anything else
        // (control codes, the Z88's own symbols above 0x7E) as hex.
        static constexpr char kHex[] = "0123456789abcdef";
        // A is read at the moment of this call, so the record has to be made while A still holds
        // the character to be written.
        const uint8_t c = reg::a();
        // Both forms add three characters, and the line end makes four, the 4 in the size check.
        // With A = 0x41 the 36-character text gains 'A' in quotes, with A = 0x1B it gains 1bh;
        // either way the record is 40 long.
        char* o = out + length;
        if (c >= 0x20 && c <= 0x7E) {
            *o++ = '\'';
            *o++ = static_cast<char>(c);
            *o++ = '\'';
        } else {
            *o++ = kHex[c >> 4];
            *o++ = kHex[c & 0x0F];
            *o++ = 'h';
        }
        *o++ = '\n';
        // o now stands one past the '\n', so the difference covers the text and its suffix.
        length = static_cast<std::size_t>(o - out);
    }
    out[length] = '\0';
    return length;
}
