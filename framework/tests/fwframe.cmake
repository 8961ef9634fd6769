# Tests of frames, MDI, tabbed MDI, the windows dialog, document/view and the saved layout:
# real windows under Wine.
dolkfw_window_tests(fwframe_tests LIBS shlwapi SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/fwframeTestSupport.cpp
    ${CMAKE_CURRENT_LIST_DIR}/fwframeMDITest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/fwframeTabGroupsTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/fwframeDocTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/fwframeStateTest.cpp)
