# View sets: loading a stereo folder with both disparities and posed colour images (checked by
# warping each view to the other's camera), and faulty inputs; the scenes come from morrow-scene.
morrow_add_qtest(test_view_set ${CMAKE_CURRENT_LIST_DIR}/ViewSetTest.cpp)
target_include_directories(test_view_set PRIVATE ${CMAKE_CURRENT_LIST_DIR})
target_compile_definitions(test_view_set PRIVATE MORROW_SCENE_TOOL="$<TARGET_FILE:morrow-scene>")
add_dependencies(test_view_set morrow-scene)
