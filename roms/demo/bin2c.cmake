# bin2c.cmake: a 128 KB system image as a C++ array definition.
#   cmake -DINPUT=Z88.rom -DOUTPUT=demo_rom.cpp -DNAME=korvalt_demo_rom -P bin2c.cmake
cmake_minimum_required(VERSION 3.20)

set(size 131072)
file(SIZE "${INPUT}" actual)
if(NOT actual EQUAL size)
  message(FATAL_ERROR "${INPUT} is ${actual} bytes; a system image is ${size}")
endif()
file(READ "${INPUT}" hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REPEAT "0x..," 16 sixteen)
string(REGEX REPLACE "(${sixteen})" "    \\1\n" bytes "${bytes}")
get_filename_component(source "${INPUT}" NAME)
file(WRITE "${OUTPUT}.tmp"
  "// Generated at build time from ${source} by bin2c.cmake; do not edit.\n"
  "#include \"demo_images.h\"\n\n"
  "const unsigned char ${NAME}[${size}] = {\n${bytes}};\n")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
