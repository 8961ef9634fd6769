# The Plot's logic alone; the view in the real dolk.exe is tested end to end below.
add_executable(PlotDataTest ${CMAKE_CURRENT_LIST_DIR}/PlotDataTest.cpp)
target_link_libraries(PlotDataTest PRIVATE dolk_plot_logic GTest::gtest_main)
dolk_test_target(PlotDataTest)
gtest_discover_tests(PlotDataTest DISCOVERY_MODE PRE_TEST)
