# Tests of the bars, panes, tab control, menus and looks: real windows under Wine.
dolkfw_window_tests(fwpanes_tests SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/fwpanesDockingTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/fwpanesTabCtrlTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/fwpanesTabCloseTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/fwpanesLooksTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/fwpanesLayoutTest.cpp)

# The menu bar, with real popup menus: a popup closes when another test's window takes the
# foreground, so these run alone.
dolkfw_window_tests(fwpanes_menu_tests RUN_SERIAL SOURCES ${CMAKE_CURRENT_LIST_DIR}/fwpanesMenuTest.cpp)

# Drags with the real cursor: one test at a time, nothing else moving the mouse meanwhile.
dolkfw_window_tests(fwpanes_drag_tests RUN_SERIAL SOURCES ${CMAKE_CURRENT_LIST_DIR}/fwpanesDragTest.cpp)

# Compares what the screen shows: no other test's window may cover the frame meanwhile.
dolkfw_window_tests(fwpanes_drawing_tests RUN_SERIAL SOURCES ${CMAKE_CURRENT_LIST_DIR}/fwpanesDrawingTest.cpp)
