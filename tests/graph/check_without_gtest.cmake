# check_without_gtest.cmake: configures SOURCE into BUILD with -DKORVALT_BUILD_TESTS=OFF and
# GoogleTest made impossible to find, builds the program and runs its --version; BUILD is
# removed after.
#
#   cmake -DSOURCE=dir -DBUILD=dir -DGENERATOR=name -DCXX=compiler -P check_without_gtest.cmake
file(REMOVE_RECURSE "${BUILD}")
execute_process(COMMAND "${CMAKE_COMMAND}" -S "${SOURCE}" -B "${BUILD}" -G "${GENERATOR}"
                        -DCMAKE_CXX_COMPILER=${CXX} -DKORVALT_BUILD_TESTS=OFF
                        -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT status EQUAL 0)
  file(REMOVE_RECURSE "${BUILD}")
  message(FATAL_ERROR "configuring with KORVALT_BUILD_TESTS=OFF and no GoogleTest failed:\n${out}")
endif()
cmake_host_system_information(RESULT cores QUERY NUMBER_OF_LOGICAL_CORES)
execute_process(COMMAND "${CMAKE_COMMAND}" --build "${BUILD}" --target korvalt -j ${cores}
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT status EQUAL 0)
  file(REMOVE_RECURSE "${BUILD}")
  message(FATAL_ERROR "building the program without the tests failed:\n${out}")
endif()
execute_process(COMMAND "${BUILD}/korvalt" --version
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
file(REMOVE_RECURSE "${BUILD}")
if(NOT status EQUAL 0 OR NOT out MATCHES "^Korvalt v")
  message(FATAL_ERROR "the program built without the tests gave status ${status}:\n${out}")
endif()
