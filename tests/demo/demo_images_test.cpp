// demo_images_test.cpp: the images built into the program are byte for byte the assembled files.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "demo_images.h"

namespace {

// Ties a file name to a bare pointer, which carries no length of its own.
struct Embedded {
    const char* file;
    const unsigned char* bytes;
};

const Embedded kImages[] = {
    {"Z88.rom", korvalt_demo_rom},
    {"bank2.z88", korvalt_demo_bank2},
};

TEST(DemoImages, EmbeddedArraysEqualTheAssembledFiles) {
    for (const Embedded& image : kImages) {
        std::ifstream in(std::string(KORVALT_DEMO_IMAGES) + "/" + image.file, std::ios::binary);
        ASSERT_TRUE(in) << image.file;
        // The empty braces make the end-of-stream iterator, so the whole file is read.
        const std::vector<unsigned char> file{std::istreambuf_iterator<char>(in), {}};
        // Fatal and ahead of the loop, because the file's size alone bounds the indexing into
        // image.bytes.
        ASSERT_EQ(file.size(), 131072u) << image.file;
        for (std::size_t i = 0; i < file.size(); ++i)
            ASSERT_EQ(file[i], image.bytes[i]) << image.file << " differs at offset " << i;
    }
}

}  // namespace
