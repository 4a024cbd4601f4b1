# frame_loop_bench: passes per second of the full execution loop against bare cpu_step() on
# the same program. Run by hand (bench/frame_bench.sh runs it with the other frame figures):
#   build/bench/frame_loop_bench [passes] [rounds]
add_executable(frame_loop_bench "${CMAKE_CURRENT_LIST_DIR}/frame_loop_bench.cpp")
target_link_libraries(frame_loop_bench PRIVATE korvalt_frame)
