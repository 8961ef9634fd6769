# The Plot's logic alone; the view in the real dolk.exe is tested end to end below.
add_executable(PlotDataTest ${CMAKE_CURRENT_LIST_DIR}/PlotDataTest.cpp)
target_link_libraries(PlotDataTest PRIVATE dolk_plot_logic GTest::gtest_main)
dolk_test_target(PlotDataTest)
gtest_discover_tests(PlotDataTest DISCOVERY_MODE PRE_TEST)

# The view in the real dolk.exe, with a device on a pty pair (COM31 for DOLK, COM32 for the
# device). It holds the serial ports and the pipe while it runs, and alone: its export
# dialogs take the foreground, which tests that type into the focused window rely on.
if("tests" IN_LIST DOLK_DIRS)
  add_executable(PlotE2ETest ${CMAKE_CURRENT_LIST_DIR}/PlotE2ETest.cpp)
  target_include_directories(PlotE2ETest PRIVATE ${CMAKE_CURRENT_LIST_DIR} ${CMAKE_CURRENT_LIST_DIR}/..
    ${CMAKE_CURRENT_LIST_DIR}/../../common ${CMAKE_SOURCE_DIR}/framework/include ${CMAKE_SOURCE_DIR}/maker/include)
  target_link_libraries(PlotE2ETest PRIVATE dolk_e2e_support GTest::gtest_main)
  dolk_test_target(PlotE2ETest)
  add_dependencies(PlotE2ETest dolk Plot logclient)
  add_test(NAME PlotE2E
    COMMAND env DOLK_SERIAL_PORT=COM31 sh ${CMAKE_SOURCE_DIR}/scripts/with-pty-pair com31 com32
            $<TARGET_FILE:PlotE2ETest>)
  set_tests_properties(PlotE2E PROPERTIES RESOURCE_LOCK "maker_serial_ports;dolk_pipe" RUN_SERIAL TRUE TIMEOUT 300
                       FAIL_REGULAR_EXPRESSION "SKIPPED|FAILED")
endif()
