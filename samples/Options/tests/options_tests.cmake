# The view in the real dolk.exe; it reads the screen, so it runs alone.
if("tests" IN_LIST DOLK_DIRS)
  add_executable(OptionsE2ETest ${CMAKE_CURRENT_LIST_DIR}/OptionsE2ETest.cpp)
  target_include_directories(OptionsE2ETest PRIVATE ${CMAKE_CURRENT_LIST_DIR}/.. ${CMAKE_CURRENT_LIST_DIR}/../../common
    ${CMAKE_SOURCE_DIR}/framework/include)
  target_link_libraries(OptionsE2ETest PRIVATE dolk_e2e_support GTest::gtest_main)
  dolk_test_target(OptionsE2ETest)
  add_dependencies(OptionsE2ETest dolk Options)
  gtest_discover_tests(OptionsE2ETest DISCOVERY_MODE PRE_TEST
    PROPERTIES RESOURCE_LOCK dolk_pipe RUN_SERIAL TRUE TIMEOUT 120)
endif()
