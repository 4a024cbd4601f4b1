# monitor_bench: the monitor's cost on ZEXDOC through the machine loop, with and without
# breakpoints, and each way again with the run recorded for going back (--no-record: not).
# Run by hand (bench/monitor_cost compares it with a tree from before the monitor):
#   build/bench/monitor_bench [--no-record] [passes] [rounds] [zexdoc.com]
add_executable(monitor_bench "${CMAKE_CURRENT_LIST_DIR}/monitor_bench.cpp")
target_link_libraries(monitor_bench PRIVATE korvalt_monitor korvalt_testkit)
target_compile_definitions(monitor_bench PRIVATE KORVALT_ZEXDOC="${KORVALT_PEER_TESTS}/zexdoc.com")
