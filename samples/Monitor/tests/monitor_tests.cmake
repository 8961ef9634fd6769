# The Monitor's logic alone; the views in the real dolk.exe are tested from tests/e2e.
add_executable(MonitorRowsTest ${CMAKE_CURRENT_LIST_DIR}/MonitorRowsTest.cpp)
target_link_libraries(MonitorRowsTest PRIVATE dolk_monitor_logic GTest::gtest_main)
dolk_test_target(MonitorRowsTest)
gtest_discover_tests(MonitorRowsTest DISCOVERY_MODE PRE_TEST)
