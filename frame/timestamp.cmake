# The time stamp's sources are part of dolk_appcore (app/appcore.cmake); this adds its tests.
include_guard(GLOBAL)
include(${CMAKE_SOURCE_DIR}/frame/tests/timestamp_tests.cmake)
