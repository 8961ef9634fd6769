add_executable(TimeStampTest ${CMAKE_SOURCE_DIR}/frame/tests/TimeStampTest.cpp)
target_link_libraries(TimeStampTest PRIVATE dolk_appcore GTest::gtest_main)
dolk_test_target(TimeStampTest)
gtest_discover_tests(TimeStampTest DISCOVERY_MODE PRE_TEST)
