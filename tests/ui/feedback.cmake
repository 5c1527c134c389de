# The viewer's feedback under Xvfb: camera bookmarks kept with the source, the overlays after a
# dialog's move, the message dock and Esc on a slow live frame.
morrow_add_qtest(test_feedback_gui ${CMAKE_CURRENT_LIST_DIR}/FeedbackTest.cpp)
target_compile_definitions(test_feedback_gui PRIVATE
  MORROW_SCENE_TOOL="$<TARGET_FILE:morrow-scene>")
add_dependencies(test_feedback_gui morrow-scene)
