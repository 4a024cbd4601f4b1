// The CRC-32 a snapshot ends with (the zlib one: reflected, polynomial 0xEDB88320), for the
// tests that build or mend snapshot bytes themselves.
#pragma once

#include <cstddef>
#include <cstdint>

inline uint32_t crc32_of(const uint8_t* p, std::size_t n) {
    uint32_t c = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < n; ++i) {
        c ^= p[i];
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    }
    return ~c;
}
