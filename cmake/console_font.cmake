# console_font.cmake: the console font as a C++ table, made at build time from a Debian PSF font.
#
# korvalt_console_font(OUT CONVERTER): checks that KORVALT_CONSOLE_FONT is there, adds the
# commands that decompress it and turn it into console_font.cpp in the current build folder
# with CONVERTER (psf_to_cpp built for the build machine: a target, or the file a command
# makes), and sets OUT to that file.
set(KORVALT_CONSOLE_FONT "/usr/share/consolefonts/Lat15-VGA16.psf.gz"
    CACHE FILEPATH "8 x 16 PSF console font (from Debian's console-setup-linux)")

function(korvalt_console_font out converter)
  if(NOT EXISTS "${KORVALT_CONSOLE_FONT}")
    message(FATAL_ERROR "Console font ${KORVALT_CONSOLE_FONT} not found: install Debian's "
                        "console-setup-linux, or set KORVALT_CONSOLE_FONT to an 8 x 16 PSF font")
  endif()
  set(decompress "${CMAKE_SOURCE_DIR}/src/platform/decompress_font.cmake")
  set(font_psf "${CMAKE_CURRENT_BINARY_DIR}/console_font.psf")
  set(font_cpp "${CMAKE_CURRENT_BINARY_DIR}/console_font.cpp")
  add_custom_command(
    OUTPUT "${font_psf}"
    COMMAND ${CMAKE_COMMAND} -DIN=${KORVALT_CONSOLE_FONT} -DOUT=${font_psf} -P "${decompress}"
    DEPENDS "${KORVALT_CONSOLE_FONT}" "${decompress}"
    COMMENT "Decompressing the console font"
    VERBATIM)
  add_custom_command(
    OUTPUT "${font_cpp}"
    COMMAND "${converter}" "${font_psf}" "${font_cpp}"
    DEPENDS "${converter}" "${font_psf}"
    COMMENT "Converting the console font to C++"
    VERBATIM)
  set(${out} "${font_cpp}" PARENT_SCOPE)
endfunction()
