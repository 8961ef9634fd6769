# The Terminal's settings alone; the view in the real dolk.exe, against the pyte model and
# with real keys, on a pty pair (COM35 for DOLK, COM36 for the device).
# Its cases share the settings key: one at a time.
dolk_gtest(TerminalSettingsTest SOURCES ${CMAKE_CURRENT_LIST_DIR}/TerminalSettingsTest.cpp LINK dolk_terminal_settings
  PROPERTIES RESOURCE_LOCK terminal_settings)
dolk_gtest(TermPortTest SOURCES ${CMAKE_CURRENT_LIST_DIR}/TermPortTest.cpp ${CMAKE_CURRENT_LIST_DIR}/../TermPort.cpp
  INCLUDES ${CMAKE_CURRENT_LIST_DIR}/.. ${CMAKE_SOURCE_DIR}/maker/include LINK DolkStream)
dolk_gtest(TermSenderTest SOURCES ${CMAKE_CURRENT_LIST_DIR}/TermSenderTest.cpp ${CMAKE_CURRENT_LIST_DIR}/../TermSender.cpp
  INCLUDES ${CMAKE_CURRENT_LIST_DIR}/.. ${CMAKE_SOURCE_DIR}/maker/include LINK ZADudizoZaz dolk_testsupport)

if("tests" IN_LIST DOLK_DIRS)
  dolk_test_program(TerminalE2ETest GTEST SOURCES ${CMAKE_CURRENT_LIST_DIR}/TerminalE2ETest.cpp
    INCLUDES ${CMAKE_CURRENT_LIST_DIR}/.. ${CMAKE_SOURCE_DIR}/terminal
      ${CMAKE_SOURCE_DIR}/framework/include ${CMAKE_SOURCE_DIR}/maker/include
    LINK dolk_e2e_support DEPENDS dolk Terminal)
  add_test(NAME TerminalE2E
    COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/run-terminal-e2e.sh ${CMAKE_BINARY_DIR} $<TARGET_FILE:TerminalE2ETest>)
  set_tests_properties(TerminalE2E PROPERTIES RESOURCE_LOCK "maker_serial_ports;dolk_pipe" RUN_SERIAL TRUE TIMEOUT 300
                       FAIL_REGULAR_EXPRESSION "SKIPPED|FAILED")
endif()
