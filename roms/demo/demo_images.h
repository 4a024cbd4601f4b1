// demo_images.h: the demo system images, assembled from roms/demo at build time and built into
// the program (korvalt --demo).
#pragma once

// Z88.rom: the ROM side, image blocks 0-7 (the program, and the font in block 7).
extern const unsigned char korvalt_demo_rom[131072];
// bank2.z88: the second image, blocks 8-15 (the help pages).
extern const unsigned char korvalt_demo_bank2[131072];
