# check_install.cmake: cmake --install into a fresh folder; every file a desktop program needs
# is there, the desktop entry keeps the Desktop Entry rules, and the installed program runs
# from anywhere.
#   cmake -DBUILD=<build folder> -DMAN_PAGE=<0|1> [-DDESKTOP_FILE_VALIDATE=<program>]
#         [-DGROFF=<program>] [-DLEXGROG=<program>] -P check_install.cmake
set(prefix "${BUILD}/install-test")
file(REMOVE_RECURSE "${prefix}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD}" --prefix "${prefix}"
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install failed (${status}):\n${out}${err}")
endif()

set(expected bin/korvalt share/applications/korvalt.desktop
    share/icons/hicolor/64x64/apps/korvalt.png share/icons/hicolor/128x128/apps/korvalt.png
    share/doc/korvalt/copyright share/doc/korvalt/machine.md)
if(MAN_PAGE)
  list(APPEND expected share/man/man1/korvalt.1.gz)
endif()
foreach(file ${expected})
  if(NOT EXISTS "${prefix}/${file}")
    message(FATAL_ERROR "not installed: ${file} (under ${prefix})")
  endif()
endforeach()

include("${CMAKE_CURRENT_LIST_DIR}/check_program.cmake")
check_program("${prefix}" "${prefix}/bin/korvalt")

# The desktop entry starts the installed program and names the installed icon.
file(READ "${prefix}/share/applications/korvalt.desktop" entry)
if(NOT entry MATCHES "\nExec=korvalt[ \n]" OR NOT entry MATCHES "\nIcon=korvalt\n")
  message(FATAL_ERROR "the desktop entry does not start korvalt with its icon:\n${entry}")
endif()
# And keeps the Desktop Entry rules (which keys a group may hold, how Exec is quoted).
if(DESKTOP_FILE_VALIDATE)
  execute_process(COMMAND "${DESKTOP_FILE_VALIDATE}" "${prefix}/share/applications/korvalt.desktop"
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0 OR NOT "${out}${err}" STREQUAL "")
    message(FATAL_ERROR "desktop-file-validate on the desktop entry (${status}):\n${out}${err}")
  endif()
endif()

if(MAN_PAGE)
  execute_process(COMMAND gzip -dc "${prefix}/share/man/man1/korvalt.1.gz" OUTPUT_VARIABLE man
                  RESULT_VARIABLE status)
  if(NOT status EQUAL 0 OR NOT man MATCHES "\\.TH KORVALT \"1\"" OR NOT man MATCHES "headless")
    message(FATAL_ERROR "the manual page is not korvalt's --help:\n${man}")
  endif()
  # More than the --help: its sections, the keys as a list, and every command of the installed
  # program's monitor, as its own help lists them.
  foreach(section SYNOPSIS OPTIONS KEYS "\"MONITOR COMMANDS\"" "\"EXIT STATUS\"" FILES EXAMPLES
                  "\"SEE ALSO\"")
    if(NOT man MATCHES "\n\\.SH ${section}\n")
      message(FATAL_ERROR "the manual page has no section ${section}:\n${man}")
    endif()
  endforeach()
  if(NOT man MATCHES "\n\\.TP\nF12\n")
    message(FATAL_ERROR "the manual page does not list the keys:\n${man}")
  endif()
  file(WRITE "${BUILD}/install-test-help.txt" "help\n")
  execute_process(COMMAND "${prefix}/bin/korvalt" --demo --headless --monitor --log /dev/null
                  INPUT_FILE "${BUILD}/install-test-help.txt" OUTPUT_VARIABLE help
                  RESULT_VARIABLE status)
  file(REMOVE "${BUILD}/install-test-help.txt")
  string(REGEX MATCHALL "\n  [a-z][a-z-]*" commands "${help}")
  list(LENGTH commands count)
  if(NOT status EQUAL 0 OR count LESS 10)
    message(FATAL_ERROR "the monitor's help (${status}) lists no commands:\n${help}")
  endif()
  foreach(command ${commands})
    string(STRIP "${command}" command)
    string(REPLACE "-" "\\\\?-" command "${command}")  # groff writes a hyphen as \-
    if(NOT man MATCHES "\n\\.TP\n${command}[ \n]")
      message(FATAL_ERROR "the manual page does not list the monitor's command ${command}")
    endif()
  endforeach()
  # It renders without a warning, and man's index reads its name.
  file(WRITE "${BUILD}/install-test.1" "${man}")
  if(GROFF)
    execute_process(COMMAND "${GROFF}" -man -Tutf8 -ww -z "${BUILD}/install-test.1"
                    RESULT_VARIABLE status ERROR_VARIABLE warnings)
    if(NOT status EQUAL 0 OR NOT warnings STREQUAL "")
      message(FATAL_ERROR "groff on the manual page (${status}):\n${warnings}")
    endif()
  endif()
  if(LEXGROG)
    execute_process(COMMAND "${LEXGROG}" "${BUILD}/install-test.1" RESULT_VARIABLE status
                    OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(NOT status EQUAL 0 OR NOT out MATCHES "korvalt - emulator of the Z88")
      message(FATAL_ERROR "lexgrog on the manual page (${status}):\n${out}${err}")
    endif()
  endif()
  file(REMOVE "${BUILD}/install-test.1")
endif()
file(REMOVE_RECURSE "${prefix}")
