// make_image.cpp: builds a memory image file for the test programs.
//
//   make_image OUT SIZE PART...
//
// OUT is SIZE bytes (a number as C reads it: 131072 or 0x20000), zero where no part lies. Each
// PART is FILE@OFFSET (the file's bytes from OFFSET on) or =HEX@OFFSET (the bytes written out in
// hex, two digits a byte). A part that would reach past SIZE is an error.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

bool parse_number(const std::string& text, unsigned long& value) {
    if (text.empty()) return false;
    char* end = nullptr;
    value = std::strtoul(text.c_str(), &end, 0);
    return *end == '\0';
}

bool parse_hex(const std::string& text, std::vector<unsigned char>& bytes) {
    if (text.size() % 2 != 0) return false;
    for (std::size_t i = 0; i < text.size(); i += 2) {
        char* end = nullptr;
        const std::string pair = text.substr(i, 2);
        const unsigned long byte = std::strtoul(pair.c_str(), &end, 16);
        if (*end != '\0') return false;
        bytes.push_back(static_cast<unsigned char>(byte));
    }
    return true;
}

int fail(const std::string& message) {
    std::fprintf(stderr, "make_image: %s\n", message.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return fail("usage: make_image OUT SIZE [FILE@OFFSET | =HEX@OFFSET]...");
    unsigned long size = 0;
    if (!parse_number(argv[2], size)) return fail(std::string("bad size '") + argv[2] + "'");
    std::vector<unsigned char> image(size, 0);

    for (int i = 3; i < argc; ++i) {
        const std::string part = argv[i];
        const std::size_t at = part.rfind('@');
        unsigned long offset = 0;
        if (at == std::string::npos || !parse_number(part.substr(at + 1), offset))
            return fail("part '" + part + "' has no @OFFSET");
        const std::string source = part.substr(0, at);
        std::vector<unsigned char> bytes;
        if (!source.empty() && source[0] == '=') {
            if (!parse_hex(source.substr(1), bytes)) return fail("bad hex in '" + part + "'");
        } else {
            std::ifstream in(source, std::ios::binary);
            if (!in) return fail("cannot read '" + source + "'");
            bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        if (offset + bytes.size() > size) return fail("part '" + part + "' does not fit");
        std::copy(bytes.begin(), bytes.end(), image.begin() + static_cast<long>(offset));
    }

    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
    if (!out) return fail(std::string("cannot write '") + argv[1] + "'");
    return 0;
}
