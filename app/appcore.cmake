# The application core (included by app/CMakeLists.txt): the single-instance guard, the
# crash dump writer and the About box, with their tests.
add_library(dolk_appcore STATIC
  ${CMAKE_CURRENT_LIST_DIR}/CSingleInstanceChecker.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CrashDump.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CAboutDlg.cpp)
target_include_directories(dolk_appcore PUBLIC ${CMAKE_CURRENT_LIST_DIR} ${DOLK_RES_DIR})
target_link_libraries(dolk_appcore PUBLIC dolkfw dbghelp version)
target_link_libraries(dolk_appcore PRIVATE dolk_common)

# g_hInstanceClaim and g_hInstanceMarker, for executables to link as an object:
#   $<TARGET_OBJECTS:dolk_marker> among their sources.
# Its place in the link does not matter: init_priority orders it before the application.
add_library(dolk_marker OBJECT ${CMAKE_CURRENT_LIST_DIR}/InstanceMarker.cpp)
target_include_directories(dolk_marker PUBLIC ${CMAKE_CURRENT_LIST_DIR})

include(${CMAKE_CURRENT_LIST_DIR}/tests/appcore_tests.cmake)
