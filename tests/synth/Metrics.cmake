# The quality metrics and the error image.
morrow_add_gtest(test_synth_metrics ${CMAKE_CURRENT_LIST_DIR}/MetricsTest.cpp)
