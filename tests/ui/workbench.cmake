# The viewer as a workbench under Xvfb: opening sources the way people pick them (any file of a
# stereo folder, the folder, a dropped path, a colour image without its camera file), large
# sources fitted, Home keeping the fit, and the camera history; the scenes come from morrow-scene
# at test time.
morrow_add_qtest(test_workbench_gui ${CMAKE_CURRENT_LIST_DIR}/WorkbenchTest.cpp)
target_include_directories(test_workbench_gui PRIVATE ${CMAKE_CURRENT_LIST_DIR})
target_compile_definitions(test_workbench_gui PRIVATE
  MORROW_SCENE_TOOL="$<TARGET_FILE:morrow-scene>" MORROW_WARP_TOOL="$<TARGET_FILE:morrow-warp>")
add_dependencies(test_workbench_gui morrow-scene morrow-warp)
