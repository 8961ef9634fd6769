# The Monitor's logic alone; the views in the real dolk.exe are tested from tests/e2e.
dolk_gtest(MonitorRowsTest SOURCES ${CMAKE_CURRENT_LIST_DIR}/MonitorRowsTest.cpp
  INCLUDES ${CMAKE_SOURCE_DIR}/maker/include ${CMAKE_SOURCE_DIR}/tests/support LINK dolk_monitor_logic)
dolk_gtest(MonitorHistoryTest SOURCES ${CMAKE_CURRENT_LIST_DIR}/MonitorHistoryTest.cpp LINK dolk_monitor_logic dolk_testsupport)

# The text drawing in a memory DC and the stored font choice (the user's registry, which the
# end-to-end test below also sets).
dolk_gtest(MonitorDrawTest SOURCES ${CMAKE_CURRENT_LIST_DIR}/MonitorDrawTest.cpp LINK dolk_monitor_logic dolk_testsupport usp10
  PROPERTIES RESOURCE_LOCK monitor_settings)

# The filter, find and save jobs on their threads, with no window.
dolk_gtest(MonitorSearchTest SOURCES ${CMAKE_CURRENT_LIST_DIR}/MonitorSearchTest.cpp LINK dolk_monitor_logic dolk_testsupport)

# The programs below drive the real dolk.exe and its Monitor view.
set(MONITOR_E2E_INCLUDES ${CMAKE_CURRENT_LIST_DIR}/.. ${CMAKE_CURRENT_LIST_DIR}/../../common
  ${CMAKE_SOURCE_DIR}/framework/include ${CMAKE_SOURCE_DIR}/maker/include ${CMAKE_SOURCE_DIR}/records)

# The view in the real dolk.exe, with a device on a pty pair (COM27 for DOLK, COM28 for
# the device). It holds the serial ports and the pipe while it runs.
if("tests" IN_LIST DOLK_DIRS)
  dolk_test_program(MonitorE2ETest GTEST SOURCES ${CMAKE_CURRENT_LIST_DIR}/MonitorE2ETest.cpp
    INCLUDES ${MONITOR_E2E_INCLUDES} ${CMAKE_SOURCE_DIR}/sdk/include
    LINK dolk_e2e_support comctl32 DEPENDS dolk Monitor logclient)
  dolk_pty_e2e(MonitorE2E PROGRAM MonitorE2ETest PORTS COM27 COM28
    LOCKS maker_serial_ports dolk_pipe monitor_settings PROPERTIES TIMEOUT 300)
endif()

# The flood benchmark: a program that prints figures (samples/Monitor/bench/run-monitor-bench.sh).
if("tests" IN_LIST DOLK_DIRS)
  dolk_test_program(MonitorFloodBench SOURCES ${CMAKE_CURRENT_LIST_DIR}/../bench/MonitorFloodBench.cpp
    INCLUDES ${MONITOR_E2E_INCLUDES} LINK dolk_e2e_support DEPENDS dolk Monitor)
  target_link_options(MonitorFloodBench PRIVATE -municode)
endif()

# The searches over a full store against a plain byte search of the same rows (no window):
# run by run-monitor-bench.sh and by make bench.
dolk_test_program(MonitorSearchBench SOURCES ${CMAKE_CURRENT_LIST_DIR}/../bench/MonitorSearchBench.cpp
  LINK dolk_monitor_logic)

# The Monitor's history after a restart, in the real dolk.exe.
if("tests" IN_LIST DOLK_DIRS)
  dolk_gtest(MonitorHistoryE2ETest SOURCES ${CMAKE_CURRENT_LIST_DIR}/MonitorHistoryE2ETest.cpp
    INCLUDES ${MONITOR_E2E_INCLUDES} LINK dolk_e2e_support comctl32 DEPENDS dolk Monitor
    PROPERTIES RESOURCE_LOCK dolk_pipe TIMEOUT 120)
endif()
