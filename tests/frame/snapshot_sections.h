// snapshot_sections.h: a snapshot's bytes taken apart into its header and its sections, and put
// together again with their lengths and the checksum made anew: for tests that build the files
// a later or an earlier version of the program could write (frame/snapshot.h has the format).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "support/crc32.h"

struct SnapshotParts {
    using Bytes = std::vector<uint8_t>;
    struct Section {
        std::string tag;  // 4 bytes
        Bytes data;
    };

    Bytes header;                   // magic, format version and the program's name
    std::vector<Section> sections;  // in the file's order, the end section left out

    // The section of `tag` (the first of it); it must be there.
    Bytes& data(const std::string& tag) {
        for (Section& section : sections)
            if (section.tag == tag) return section.data;
        throw std::string("no section " + tag);
    }
    const Bytes& data(const std::string& tag) const { return const_cast<SnapshotParts&>(*this).data(tag); }

    // The file: the header, the sections, an empty end section and the checksum.
    Bytes join() const {
        Bytes out = header;
        const auto put_u32 = [&out](std::size_t v) {
            for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
        };
        for (const Section& section : sections) {
            out.insert(out.end(), section.tag.begin(), section.tag.end());
            put_u32(section.data.size());
            out.insert(out.end(), section.data.begin(), section.data.end());
        }
        out.insert(out.end(), {'E', 'N', 'D', ' ', 0, 0, 0, 0});
        put_u32(crc32_of(out.data(), out.size()));
        return out;
    }
};

// A sound snapshot taken apart (its end section and checksum dropped).
inline SnapshotParts split_snapshot(const std::vector<uint8_t>& b) {
    SnapshotParts parts;
    std::size_t at = 10 + (std::size_t{b[8]} | std::size_t{b[9]} << 8);
    parts.header.assign(b.begin(), b.begin() + static_cast<long>(at));
    while (at + 8 <= b.size() - 4) {
        const std::string tag(b.begin() + static_cast<long>(at), b.begin() + static_cast<long>(at + 4));
        const std::size_t length = std::size_t{b[at + 4]} | std::size_t{b[at + 5]} << 8 |
                                   std::size_t{b[at + 6]} << 16 | std::size_t{b[at + 7]} << 24;
        at += 8;
        if (tag == "END ") break;
        parts.sections.push_back(
            {tag, {b.begin() + static_cast<long>(at), b.begin() + static_cast<long>(at + length)}});
        at += length;
    }
    return parts;
}
