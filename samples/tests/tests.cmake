# Tests of the sample plug-ins: their logic alone, and their views on a real serial port.
dolk_gtest(SampleLogicTest SOURCES ${CMAKE_CURRENT_LIST_DIR}/SampleLogicTest.cpp LINK dolk_sample_logic)

# The views in the in-process host, on a pty pair (scripts/with-pty-pair, COM23 and COM24). One ctest entry for
# the program; it holds the serial ports and the service's settings while it runs.
if(TARGET ViewListTest)
  dolk_test_program(SampleViewsTest GTEST
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/SampleViewsTest.cpp ${CMAKE_CURRENT_LIST_DIR}/../../plugins/tests/ViewListTest.rc
    INCLUDES ${CMAKE_CURRENT_LIST_DIR}/../../plugins/tests
      ${CMAKE_CURRENT_LIST_DIR}/../Com_Connection ${CMAKE_CURRENT_LIST_DIR}/../Send ${CMAKE_CURRENT_LIST_DIR}/../common
    LINK dolk_plugins_core ZADudizoZaz dolk_testsupport comctl32
    DEPENDS Com_Connection Send)
  add_test(NAME SampleViews COMMAND sh ${CMAKE_SOURCE_DIR}/scripts/with-pty-pair com23 com24 $<TARGET_FILE:SampleViewsTest>)
  set_tests_properties(SampleViews PROPERTIES TIMEOUT 300 RESOURCE_LOCK "maker_serial_ports;dolk_pipe"
                       FAIL_REGULAR_EXPRESSION "SKIPPED|FAILED")
endif()
