# Camera paths under Xvfb: a recorded navigation rendered again by morrow-warp --path against the
# frames read back from the screen, and the playback of pose-trace files of either layout.
morrow_add_qtest(test_path_gui ${CMAKE_CURRENT_LIST_DIR}/PathTest.cpp)
target_include_directories(test_path_gui PRIVATE ${CMAKE_CURRENT_LIST_DIR})
target_compile_definitions(test_path_gui PRIVATE
  MORROW_SCENE_TOOL="$<TARGET_FILE:morrow-scene>" MORROW_WARP_TOOL="$<TARGET_FILE:morrow-warp>")
add_dependencies(test_path_gui morrow-scene morrow-warp)
