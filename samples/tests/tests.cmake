# Tests of the sample plug-ins: their logic alone, and their views on a real serial port.
add_executable(SampleLogicTest ${CMAKE_CURRENT_LIST_DIR}/SampleLogicTest.cpp)
target_link_libraries(SampleLogicTest PRIVATE dolk_sample_logic GTest::gtest_main)
dolk_test_target(SampleLogicTest)
gtest_discover_tests(SampleLogicTest DISCOVERY_MODE PRE_TEST)

# The views in the in-process host, on a pty pair (scripts/with-pty-pair, COM23 and COM24). One ctest entry for
# the program; it holds the serial ports and the service's settings while it runs.
if(TARGET ViewListTest)
  add_executable(SampleViewsTest ${CMAKE_CURRENT_LIST_DIR}/SampleViewsTest.cpp ${CMAKE_CURRENT_LIST_DIR}/../../plugins/tests/ViewListTest.rc)
  target_include_directories(SampleViewsTest PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../../plugins/tests
    ${CMAKE_CURRENT_LIST_DIR}/../Com_Connection ${CMAKE_CURRENT_LIST_DIR}/../Send ${CMAKE_CURRENT_LIST_DIR}/../common)
  target_link_libraries(SampleViewsTest PRIVATE dolk_plugins_core ZADudizoZaz dolk_testsupport comctl32 GTest::gtest_main)
  add_dependencies(SampleViewsTest Com_Connection Send)
  dolk_test_target(SampleViewsTest)
  add_test(NAME SampleViews COMMAND sh ${CMAKE_SOURCE_DIR}/scripts/with-pty-pair com23 com24 $<TARGET_FILE:SampleViewsTest>)
  set_tests_properties(SampleViews PROPERTIES TIMEOUT 300 RESOURCE_LOCK "maker_serial_ports;dolk_pipe"
                       FAIL_REGULAR_EXPRESSION "SKIPPED|FAILED")
endif()
