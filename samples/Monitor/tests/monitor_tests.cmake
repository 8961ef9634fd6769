# The Monitor's logic alone; the views in the real dolk.exe are tested from tests/e2e.
add_executable(MonitorRowsTest ${CMAKE_CURRENT_LIST_DIR}/MonitorRowsTest.cpp)
target_include_directories(MonitorRowsTest PRIVATE ${CMAKE_SOURCE_DIR}/maker/include)
target_link_libraries(MonitorRowsTest PRIVATE dolk_monitor_logic GTest::gtest_main)
dolk_test_target(MonitorRowsTest)
gtest_discover_tests(MonitorRowsTest DISCOVERY_MODE PRE_TEST)
add_executable(MonitorHistoryTest ${CMAKE_CURRENT_LIST_DIR}/MonitorHistoryTest.cpp)
target_link_libraries(MonitorHistoryTest PRIVATE dolk_monitor_logic GTest::gtest_main)
dolk_test_target(MonitorHistoryTest)
gtest_discover_tests(MonitorHistoryTest DISCOVERY_MODE PRE_TEST)

# The text drawing in a memory DC and the stored font choice (the user's registry, which the
# end-to-end test below also sets).
add_executable(MonitorDrawTest ${CMAKE_CURRENT_LIST_DIR}/MonitorDrawTest.cpp)
target_link_libraries(MonitorDrawTest PRIVATE dolk_monitor_logic usp10 GTest::gtest_main)
dolk_test_target(MonitorDrawTest)
gtest_discover_tests(MonitorDrawTest DISCOVERY_MODE PRE_TEST PROPERTIES RESOURCE_LOCK monitor_settings)

# The filter, find and save jobs on their threads, with no window.
add_executable(MonitorSearchTest ${CMAKE_CURRENT_LIST_DIR}/MonitorSearchTest.cpp)
target_link_libraries(MonitorSearchTest PRIVATE dolk_monitor_logic GTest::gtest_main)
dolk_test_target(MonitorSearchTest)
gtest_discover_tests(MonitorSearchTest DISCOVERY_MODE PRE_TEST)

# The view in the real dolk.exe, with a device on a pty pair (COM27 for DOLK, COM28 for
# the device). It holds the serial ports and the pipe while it runs.
if("tests" IN_LIST DOLK_DIRS)
  add_executable(MonitorE2ETest ${CMAKE_CURRENT_LIST_DIR}/MonitorE2ETest.cpp)
  target_include_directories(MonitorE2ETest PRIVATE ${CMAKE_CURRENT_LIST_DIR}/.. ${CMAKE_CURRENT_LIST_DIR}/../../common
    ${CMAKE_SOURCE_DIR}/framework/include ${CMAKE_SOURCE_DIR}/maker/include)
  target_include_directories(MonitorE2ETest PRIVATE ${CMAKE_SOURCE_DIR}/sdk/include)
  target_link_libraries(MonitorE2ETest PRIVATE dolk_e2e_support comctl32 GTest::gtest_main)
  dolk_test_target(MonitorE2ETest)
  add_dependencies(MonitorE2ETest dolk Monitor logclient)
  add_test(NAME MonitorE2E
    COMMAND env DOLK_SERIAL_PORT=COM27 sh ${CMAKE_SOURCE_DIR}/scripts/with-pty-pair com27 com28
            $<TARGET_FILE:MonitorE2ETest>)
  set_tests_properties(MonitorE2E PROPERTIES RESOURCE_LOCK "maker_serial_ports;dolk_pipe;monitor_settings" TIMEOUT 300
                       FAIL_REGULAR_EXPRESSION "SKIPPED|FAILED")
endif()

# The flood benchmark: a program that prints figures (samples/Monitor/bench/run-monitor-bench.sh).
if("tests" IN_LIST DOLK_DIRS)
  add_executable(MonitorFloodBench ${CMAKE_CURRENT_LIST_DIR}/../bench/MonitorFloodBench.cpp)
  target_include_directories(MonitorFloodBench PRIVATE ${CMAKE_CURRENT_LIST_DIR}/.. ${CMAKE_CURRENT_LIST_DIR}/../../common
    ${CMAKE_SOURCE_DIR}/framework/include ${CMAKE_SOURCE_DIR}/maker/include)
  target_link_libraries(MonitorFloodBench PRIVATE dolk_e2e_support)
  target_link_options(MonitorFloodBench PRIVATE -municode)
  dolk_test_target(MonitorFloodBench)
  add_dependencies(MonitorFloodBench dolk Monitor)
endif()

# The searches over a full store against a plain byte search of the same rows (no window):
# run by run-monitor-bench.sh and by make bench.
add_executable(MonitorSearchBench ${CMAKE_CURRENT_LIST_DIR}/../bench/MonitorSearchBench.cpp)
target_link_libraries(MonitorSearchBench PRIVATE dolk_monitor_logic)
dolk_test_target(MonitorSearchBench)

# The Monitor's history after a restart, in the real dolk.exe.
if("tests" IN_LIST DOLK_DIRS)
  add_executable(MonitorHistoryE2ETest ${CMAKE_CURRENT_LIST_DIR}/MonitorHistoryE2ETest.cpp)
  target_include_directories(MonitorHistoryE2ETest PRIVATE ${CMAKE_CURRENT_LIST_DIR}/.. ${CMAKE_CURRENT_LIST_DIR}/../../common
    ${CMAKE_SOURCE_DIR}/framework/include ${CMAKE_SOURCE_DIR}/maker/include)
  target_link_libraries(MonitorHistoryE2ETest PRIVATE dolk_e2e_support comctl32 GTest::gtest_main)
  dolk_test_target(MonitorHistoryE2ETest)
  add_dependencies(MonitorHistoryE2ETest dolk Monitor)
  gtest_discover_tests(MonitorHistoryE2ETest DISCOVERY_MODE PRE_TEST PROPERTIES RESOURCE_LOCK dolk_pipe TIMEOUT 120)
endif()
