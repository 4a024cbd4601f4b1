# check_deb.cmake: cpack makes the .deb; it names its runtime dependencies, holds the program,
# its manual page, desktop entry and icons, lintian (Debian's checker) finds no error in it,
# and the program unpacked from it runs.
#   cmake -DBUILD=<build folder> -DCPACK=<cpack> -DDPKG_DEB=<dpkg-deb> [-DLINTIAN=<lintian>]
#         -P check_deb.cmake
set(work "${BUILD}/deb-test")
file(REMOVE_RECURSE "${work}")
file(MAKE_DIRECTORY "${work}")
execute_process(COMMAND "${CPACK}" --config "${BUILD}/CPackConfig.cmake" -B "${work}"
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
file(GLOB deb "${work}/*.deb")
list(LENGTH deb count)
if(NOT status EQUAL 0 OR NOT count EQUAL 1)
  message(FATAL_ERROR "cpack failed (${status}), ${count} packages:\n${out}${err}")
endif()

# dpkg-deb -I indents each line of the control file by one space: the Description's second
# line, which the control file starts with one space, starts here with two.
execute_process(COMMAND "${DPKG_DEB}" -I "${deb}" OUTPUT_VARIABLE info RESULT_VARIABLE status)
message(STATUS "${info}")
foreach(field "Package: korvalt" "Version: " "Depends: .*libsdl2-2.0-0" "Depends: .*libpng16-16"
              "Depends: .*libedit2" "Depends: .*libc6" "Maintainer: [^\n<]+ <[^@\n]+@[^>\n]+>\n"
              "Description: [^\n]+\n  [^ ]")
  if(NOT info MATCHES "${field}")
    message(FATAL_ERROR "dpkg-deb -I: no '${field}' in:\n${info}")
  endif()
endforeach()

# Errors fail the test; warnings and notes are shown.
if(LINTIAN)
  execute_process(COMMAND "${LINTIAN}" --fail-on error --tag-display-limit 0 "${deb}"
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  message(STATUS "lintian: ${out}${err}")
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "lintian finds errors in the .deb (${status}):\n${out}${err}")
  endif()
endif()

execute_process(COMMAND "${DPKG_DEB}" -c "${deb}" OUTPUT_VARIABLE contents RESULT_VARIABLE status)
foreach(file ./usr/bin/korvalt ./usr/share/man/man1/korvalt.1.gz
             ./usr/share/applications/korvalt.desktop
             ./usr/share/icons/hicolor/128x128/apps/korvalt.png ./usr/share/doc/korvalt/copyright
             ./usr/share/doc/korvalt/changelog.gz)
  string(FIND "${contents}" " ${file}\n" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "not in the package: ${file}\n${contents}")
  endif()
endforeach()

execute_process(COMMAND "${DPKG_DEB}" -x "${deb}" "${work}/root" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "dpkg-deb -x failed (${status})")
endif()
include("${CMAKE_CURRENT_LIST_DIR}/check_program.cmake")
check_program("${work}" "${work}/root/usr/bin/korvalt")
file(REMOVE_RECURSE "${work}")
