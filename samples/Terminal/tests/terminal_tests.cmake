# The Terminal's settings alone; the view in the real dolk.exe, against the pyte model and
# with real keys, on a pty pair (COM35 for DOLK, COM36 for the device).
add_executable(TerminalSettingsTest ${CMAKE_CURRENT_LIST_DIR}/TerminalSettingsTest.cpp)
target_link_libraries(TerminalSettingsTest PRIVATE dolk_terminal_settings GTest::gtest_main)
dolk_test_target(TerminalSettingsTest)
# Its cases share the settings key: one at a time.
gtest_discover_tests(TerminalSettingsTest DISCOVERY_MODE PRE_TEST PROPERTIES RESOURCE_LOCK terminal_settings)
add_executable(TermPortTest ${CMAKE_CURRENT_LIST_DIR}/TermPortTest.cpp ${CMAKE_CURRENT_LIST_DIR}/../TermPort.cpp)
target_include_directories(TermPortTest PRIVATE ${CMAKE_CURRENT_LIST_DIR}/.. ${CMAKE_SOURCE_DIR}/maker/include)
target_link_libraries(TermPortTest PRIVATE DolkStream GTest::gtest_main)
dolk_test_target(TermPortTest)
gtest_discover_tests(TermPortTest DISCOVERY_MODE PRE_TEST)
add_executable(TermSenderTest ${CMAKE_CURRENT_LIST_DIR}/TermSenderTest.cpp ${CMAKE_CURRENT_LIST_DIR}/../TermSender.cpp)
target_include_directories(TermSenderTest PRIVATE ${CMAKE_CURRENT_LIST_DIR}/.. ${CMAKE_SOURCE_DIR}/maker/include)
target_link_libraries(TermSenderTest PRIVATE ZADudizoZaz GTest::gtest_main)
dolk_test_target(TermSenderTest)
gtest_discover_tests(TermSenderTest DISCOVERY_MODE PRE_TEST)

if("tests" IN_LIST DOLK_DIRS)
  add_executable(TerminalE2ETest ${CMAKE_CURRENT_LIST_DIR}/TerminalE2ETest.cpp)
  target_include_directories(TerminalE2ETest PRIVATE ${CMAKE_CURRENT_LIST_DIR}/.. ${CMAKE_SOURCE_DIR}/terminal
    ${CMAKE_SOURCE_DIR}/framework/include ${CMAKE_SOURCE_DIR}/maker/include)
  target_link_libraries(TerminalE2ETest PRIVATE dolk_e2e_support GTest::gtest_main)
  dolk_test_target(TerminalE2ETest)
  add_dependencies(TerminalE2ETest dolk Terminal)
  add_test(NAME TerminalE2E
    COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/run-terminal-e2e.sh ${CMAKE_BINARY_DIR} $<TARGET_FILE:TerminalE2ETest>)
  set_tests_properties(TerminalE2E PROPERTIES RESOURCE_LOCK "maker_serial_ports;dolk_pipe" RUN_SERIAL TRUE TIMEOUT 300
                       FAIL_REGULAR_EXPRESSION "SKIPPED|FAILED")
endif()
