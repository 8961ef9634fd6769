# The Plot's logic alone, and the view in the real dolk.exe with a pty device (COM25 for
# DOLK, COM26 for the device).
add_executable(PlotDataTest ${CMAKE_CURRENT_LIST_DIR}/PlotDataTest.cpp)
target_link_libraries(PlotDataTest PRIVATE dolk_plot_logic GTest::gtest_main)
dolk_test_target(PlotDataTest)
gtest_discover_tests(PlotDataTest DISCOVERY_MODE PRE_TEST)

if("tests" IN_LIST DOLK_DIRS)
  add_executable(PlotE2ETest ${CMAKE_CURRENT_LIST_DIR}/PlotE2ETest.cpp)
  target_include_directories(PlotE2ETest PRIVATE ${CMAKE_CURRENT_LIST_DIR}/.. ${CMAKE_CURRENT_LIST_DIR}/../../common
    ${CMAKE_CURRENT_LIST_DIR}/../../Monitor ${CMAKE_SOURCE_DIR}/framework/include ${CMAKE_SOURCE_DIR}/maker/include)
  target_link_libraries(PlotE2ETest PRIVATE dolk_e2e_support GTest::gtest_main)
  dolk_test_target(PlotE2ETest)
  add_dependencies(PlotE2ETest dolk Plot)
  add_test(NAME PlotE2E
    COMMAND env DOLK_SERIAL_PORT=COM25 sh ${CMAKE_SOURCE_DIR}/scripts/with-pty-pair com25 com26
            $<TARGET_FILE:PlotE2ETest>)
  set_tests_properties(PlotE2E PROPERTIES RESOURCE_LOCK "maker_serial_ports;dolk_pipe" TIMEOUT 300
                       FAIL_REGULAR_EXPRESSION "SKIPPED|FAILED")
endif()
