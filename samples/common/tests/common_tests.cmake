# The views' shared base on real windows.
add_executable(CControlViewTest ${CMAKE_CURRENT_LIST_DIR}/CControlViewTest.cpp)
target_link_libraries(CControlViewTest PRIVATE dolk_sample_common GTest::gtest_main)
dolk_test_target(CControlViewTest)
gtest_discover_tests(CControlViewTest DISCOVERY_MODE PRE_TEST)
