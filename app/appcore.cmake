# The application core (included by app/CMakeLists.txt): the single-instance guard, the
# crash dump writer, the About box and the time stamp, plus the resources.
include_guard(GLOBAL)

# res/ is not a top-level folder of its own build; its variables land in this scope.
if(NOT TARGET dolk_res)
  add_subdirectory(${CMAKE_SOURCE_DIR}/res ${CMAKE_BINARY_DIR}/res)
endif()

add_library(dolk_appcore STATIC
  ${CMAKE_SOURCE_DIR}/app/CSingleInstanceChecker.cpp
  ${CMAKE_SOURCE_DIR}/app/CrashDump.cpp
  ${CMAKE_SOURCE_DIR}/app/CAboutDlg.cpp
  ${CMAKE_SOURCE_DIR}/frame/TimeStamp.cpp)
target_include_directories(dolk_appcore PUBLIC
  ${CMAKE_SOURCE_DIR}/app ${CMAKE_SOURCE_DIR}/frame ${CMAKE_SOURCE_DIR}/res)
target_link_libraries(dolk_appcore PUBLIC dolkfw DARovozAdo dbghelp version)

# g_hInstanceMarker: linked into the executable as an object, never through the static
# library, so that it is always there and torn down with the executable's statics:
#   target_sources(dolk PRIVATE $<TARGET_OBJECTS:dolk_marker>)
# Its place in the link does not matter: init_priority orders it before the application.
add_library(dolk_marker OBJECT ${CMAKE_SOURCE_DIR}/app/InstanceMarker.cpp)
target_include_directories(dolk_marker PUBLIC ${CMAKE_SOURCE_DIR}/app)

include(${CMAKE_SOURCE_DIR}/app/tests/appcore_tests.cmake)
if(EXISTS ${CMAKE_SOURCE_DIR}/frame/timestamp.cmake)
  include(${CMAKE_SOURCE_DIR}/frame/timestamp.cmake)
endif()
