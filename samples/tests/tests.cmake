# Tests of the sample plug-ins: their logic alone, and their views on a real serial port.
add_executable(SampleLogicTest ${CMAKE_CURRENT_LIST_DIR}/SampleLogicTest.cpp)
target_link_libraries(SampleLogicTest PRIVATE dolk_sample_logic GTest::gtest_main)
dolk_test_target(SampleLogicTest)
gtest_discover_tests(SampleLogicTest DISCOVERY_MODE PRE_TEST)
