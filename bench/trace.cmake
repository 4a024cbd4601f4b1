# trace_bench: traced instructions per second into a log file on disk. Run by hand:
#   build/bench/trace_bench [instructions] [log file]
add_executable(trace_bench "${CMAKE_CURRENT_LIST_DIR}/trace_bench.cpp")
target_link_libraries(trace_bench PRIVATE korvalt_frame korvalt_testkit)
