# snapshot_bench: the size of the demo system's snapshot and the time to save and load it. Run
# by hand:
#   build/bench/snapshot_bench [rounds]
if(TARGET korvalt_demo_images)
  add_executable(snapshot_bench "${CMAKE_CURRENT_LIST_DIR}/snapshot_bench.cpp")
  target_link_libraries(snapshot_bench PRIVATE korvalt_frame korvalt_demo_images korvalt_testkit)
endif()
