# Tests of the bars, panes, tab control, menus and looks: real windows under Wine.
add_executable(fwpanes_tests
    ${CMAKE_CURRENT_LIST_DIR}/fwpanesDockingTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/fwpanesTabCtrlTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/fwpanesTabCloseTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/fwpanesLooksTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/fwpanesLayoutTest.cpp)
target_link_libraries(fwpanes_tests PRIVATE dolkfw dolk_testsupport GTest::gtest_main)
dolk_test_target(fwpanes_tests)
gtest_discover_tests(fwpanes_tests DISCOVERY_MODE PRE_TEST)

# The menu bar, with real popup menus: a popup closes when another test's window takes the
# foreground, so these run alone.
add_executable(fwpanes_menu_tests ${CMAKE_CURRENT_LIST_DIR}/fwpanesMenuTest.cpp)
target_link_libraries(fwpanes_menu_tests PRIVATE dolkfw dolk_testsupport GTest::gtest_main)
dolk_test_target(fwpanes_menu_tests)
gtest_discover_tests(fwpanes_menu_tests DISCOVERY_MODE PRE_TEST PROPERTIES RUN_SERIAL TRUE)

# Drags with the real cursor: one test at a time, nothing else moving the mouse meanwhile.
add_executable(fwpanes_drag_tests ${CMAKE_CURRENT_LIST_DIR}/fwpanesDragTest.cpp)
target_link_libraries(fwpanes_drag_tests PRIVATE dolkfw dolk_testsupport GTest::gtest_main)
dolk_test_target(fwpanes_drag_tests)
gtest_discover_tests(fwpanes_drag_tests DISCOVERY_MODE PRE_TEST PROPERTIES RUN_SERIAL TRUE)

# Compares what the screen shows: no other test's window may cover the frame meanwhile.
add_executable(fwpanes_drawing_tests ${CMAKE_CURRENT_LIST_DIR}/fwpanesDrawingTest.cpp)
target_link_libraries(fwpanes_drawing_tests PRIVATE dolkfw dolk_testsupport GTest::gtest_main)
dolk_test_target(fwpanes_drawing_tests)
gtest_discover_tests(fwpanes_drawing_tests DISCOVERY_MODE PRE_TEST PROPERTIES RUN_SERIAL TRUE)
