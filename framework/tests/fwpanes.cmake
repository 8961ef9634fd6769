# Tests of the bars, panes, tab control, menus and looks: real windows under Wine.
# Included from the framework's test folder, or deferred from the top level; paths are taken
# from this file's own folder so that both work.
if(TARGET fwpanes_tests)
  return()
endif()
add_executable(fwpanes_tests
    ${CMAKE_CURRENT_LIST_DIR}/fwpanesDockingTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/fwpanesTabCtrlTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/fwpanesMenuTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/fwpanesLooksTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/fwpanesDrawingTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/fwpanesLayoutTest.cpp)
target_link_libraries(fwpanes_tests PRIVATE dolkfw GTest::gtest_main)
dolk_test_target(fwpanes_tests)
gtest_discover_tests(fwpanes_tests DISCOVERY_MODE PRE_TEST)
