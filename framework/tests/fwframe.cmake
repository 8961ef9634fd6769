# Tests of frames, MDI, tabbed MDI, the windows dialog, document/view and the saved layout:
# real windows under Wine.
add_executable(fwframe_tests
    ${CMAKE_CURRENT_LIST_DIR}/fwframeTestSupport.cpp
    ${CMAKE_CURRENT_LIST_DIR}/fwframeMDITest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/fwframeTabGroupsTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/fwframeDocTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/fwframeStateTest.cpp)
target_link_libraries(fwframe_tests PRIVATE dolkfw dolk_testsupport shlwapi GTest::gtest_main)
dolk_test_target(fwframe_tests)
gtest_discover_tests(fwframe_tests DISCOVERY_MODE PRE_TEST)
