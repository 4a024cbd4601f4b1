# rewind_bench: the reverse commands' times on the demo's sieve, recorded for 10 emulated seconds.
# rewind_memory_bench: the ring's bytes against its budget over a long run, and the process's
# resident memory before and after recording. Run by hand:
#   build/bench/rewind_bench [seconds] [rounds]
#   build/bench/rewind_memory_bench [budget_mb] [seconds]
if(TARGET korvalt_demo_images)
  add_executable(rewind_bench "${CMAKE_CURRENT_LIST_DIR}/rewind_bench.cpp")
  target_link_libraries(rewind_bench PRIVATE korvalt_monitor korvalt_demo_images korvalt_testkit)
  target_compile_definitions(rewind_bench PRIVATE KORVALT_DEMO_SYMBOLS="${CMAKE_BINARY_DIR}/demo/demo.sym")
  add_dependencies(rewind_bench korvalt_demo_roms)
endif()
if(TARGET korvalt_demo_images)
  add_executable(rewind_memory_bench "${CMAKE_CURRENT_LIST_DIR}/rewind_memory_bench.cpp")
  target_link_libraries(rewind_memory_bench PRIVATE korvalt_frame korvalt_demo_images korvalt_testkit)
endif()
