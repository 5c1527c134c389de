# Compare with the captured view under Xvfb: a stereo folder of morrow-scene, its second camera's
# synthesized frame against im1.png in the four modes, read back with glReadPixels, and the PSNR
# of the status bar against morrow-warp --reference's.
morrow_add_qtest(test_compare_gui ${CMAKE_CURRENT_LIST_DIR}/CompareTest.cpp)
target_include_directories(test_compare_gui PRIVATE ${CMAKE_CURRENT_LIST_DIR})
target_compile_definitions(test_compare_gui PRIVATE
  MORROW_SCENE_TOOL="$<TARGET_FILE:morrow-scene>" MORROW_WARP_TOOL="$<TARGET_FILE:morrow-warp>")
add_dependencies(test_compare_gui morrow-scene morrow-warp)
