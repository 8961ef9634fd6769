add_executable(TimeStampTest ${CMAKE_CURRENT_LIST_DIR}/TimeStampTest.cpp)
target_link_libraries(TimeStampTest PRIVATE dolk_timestamp GTest::gtest_main)
dolk_test_target(TimeStampTest)
gtest_discover_tests(TimeStampTest DISCOVERY_MODE PRE_TEST)
