# zexdoc_z80ex: the libz80ex peer of the ZEXDOC benchmark (bench/zexdoc, run by hand, never by
# CTest). Built only where libz80ex is installed (Debian libz80ex-dev).
find_path(Z80EX_INCLUDE_DIR z80ex/z80ex.h)
find_library(Z80EX_LIBRARY z80ex)
if(Z80EX_INCLUDE_DIR AND Z80EX_LIBRARY)
  add_executable(zexdoc_z80ex "${CMAKE_CURRENT_LIST_DIR}/zexdoc_z80ex.cpp")
  target_include_directories(zexdoc_z80ex SYSTEM PRIVATE "${Z80EX_INCLUDE_DIR}")
  target_link_libraries(zexdoc_z80ex PRIVATE "${Z80EX_LIBRARY}")
else()
  message(STATUS "libz80ex not found: the ZEXDOC benchmark peer zexdoc_z80ex is not built")
endif()
