# check_include_graph.cmake: compiles a one-line file in the include scope of a folder's library
# for each case below and checks that it compiles, or that it is refused because the header is
# not there to be seen (not for some other fault).
#
#   cmake -DCXX=compiler -DSCOPES=scopes.cmake -DWORK=folder -P check_include_graph.cmake
include("${SCOPES}")

# folder | header included | compiles?
set(cases
  "memory|state.h|yes"                  # src/'s own headers are seen by all
  "memory|display/screen.h|no"
  "files|memory/memory.h|no"            # files/ is the standard library's and POSIX's only
  "display|memory/memory.h|yes"
  "display|frame/machine.h|no"          # up: the frame is the display's user
  "display|hardware/ports.h|no"         # display sits below hardware
  "hardware|display/screen.h|yes"       # port 0x70's write clears the screen's cache
  "hardware|cpu/cpu.h|no"
  "cpu|hardware/ports.h|yes"
  "cpu|trace/trace.h|no"
  "cpu|platform/platform.h|no"
  "trace|cpu/registers.h|yes"
  "trace|files/whole_file.h|yes"
  "trace|frame/machine.h|no"
  "trace|platform/platform.h|no"        # the log's files go through files/, not the platform
  "platform|files/whole_file.h|yes"
  "platform|memory/memory.h|no"         # beside the core: the backends never see the machine
  "platform|frame/seam.h|no"
  "frame|platform/platform.h|yes"
  "frame|trace/trace.h|yes"
  "frame|monitor/monitor.h|no"
  "frame|app/command_line.h|no"
  "monitor|frame/machine.h|yes"
  "monitor|app/command_line.h|no"
  "monitor|dap/wire.h|no"               # the monitor and the protocol's messages sit side by side
  "dap|frame/machine.h|yes"
  "dap|monitor/monitor.h|no"
  "dap|app/command_line.h|no"
  "app|monitor/monitor.h|yes"
  "app|platform/backends.h|yes")

file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
set(failures "")
set(n 0)
foreach(case ${cases})
  string(REPLACE "|" ";" case "${case}")
  list(GET case 0 folder)
  list(GET case 1 header)
  list(GET case 2 expected)
  if(NOT DEFINED scope_${folder} OR scope_${folder} STREQUAL "")
    message(FATAL_ERROR "no include scope for ${folder} in ${SCOPES}")
  endif()
  set(flags "")
  foreach(dir ${scope_${folder}})
    list(APPEND flags "-I${dir}")
  endforeach()
  math(EXPR n "${n} + 1")
  set(probe "${WORK}/probe_${n}.cpp")
  file(WRITE "${probe}" "#include \"${header}\"\n")
  execute_process(COMMAND "${CXX}" -std=c++20 -fsyntax-only ${flags} "${probe}"
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
  string(FIND "${out}" "${header}" names_header)
  string(REGEX MATCH "No such file or directory|file not found" not_found "${out}")
  if(expected STREQUAL "yes" AND NOT status EQUAL 0)
    string(APPEND failures "${folder} including ${header} should compile:\n${out}\n")
  elseif(expected STREQUAL "no" AND status EQUAL 0)
    string(APPEND failures "${folder} including ${header} compiled: an include up or across is let through\n")
  elseif(expected STREQUAL "no" AND (names_header EQUAL -1 OR NOT not_found))
    string(APPEND failures "${folder} including ${header} failed, but not for want of the header:\n${out}\n")
  endif()
endforeach()
file(REMOVE_RECURSE "${WORK}")
if(failures)
  message(FATAL_ERROR "${failures}")
endif()
message(STATUS "${n} includes compiled or refused as the include graph says")
