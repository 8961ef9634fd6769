# Tests of the bars, panes, tab control, menus and looks: real windows under Wine.
add_executable(fwpanes_tests
    ${CMAKE_CURRENT_LIST_DIR}/fwpanesDockingTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/fwpanesTabCtrlTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/fwpanesTabCloseTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/fwpanesMenuTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/fwpanesLooksTest.cpp)
target_link_libraries(fwpanes_tests PRIVATE dolkfw dolk_testsupport GTest::gtest_main)
dolk_test_target(fwpanes_tests)
gtest_discover_tests(fwpanes_tests DISCOVERY_MODE PRE_TEST)
