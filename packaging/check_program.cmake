# check_program.cmake: check_program(FOLDER PROGRAM): an installed korvalt answers --version
# with the version it was built as and runs the demo headless in FOLDER, writing its screenshot.
function(check_program folder program)
  execute_process(COMMAND "${program}" --version WORKING_DIRECTORY "${folder}"
                  RESULT_VARIABLE status OUTPUT_VARIABLE version ERROR_VARIABLE err)
  if(NOT status EQUAL 0 OR NOT version MATCHES "^Korvalt v[0-9]")
    message(FATAL_ERROR "${program} --version: status ${status}, output '${version}' ${err}")
  endif()
  execute_process(COMMAND "${program}" --headless --demo --keys "Installed{Enter}"
                          --screenshot shot.png --log z88.log
                  WORKING_DIRECTORY "${folder}" TIMEOUT 60
                  RESULT_VARIABLE status ERROR_VARIABLE err)
  if(NOT status EQUAL 0 OR NOT EXISTS "${folder}/shot.png")
    message(FATAL_ERROR "${program} --headless --demo: status ${status} ${err}")
  endif()
  message(STATUS "${program}: ${version}")
endfunction()
