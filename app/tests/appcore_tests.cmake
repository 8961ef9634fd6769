# Tests of the application core, with the two probe programs they start.
set(APPCORE_TESTS ${CMAKE_CURRENT_LIST_DIR})

# Console probe: crash dumps and the version of an executable without a version resource.
add_executable(AppCoreProbe ${APPCORE_TESTS}/AppCoreProbe.cpp)
target_link_libraries(AppCoreProbe PRIVATE dolk_appcore)
target_link_options(AppCoreProbe PRIVATE -municode)
dolk_test_target(AppCoreProbe)

# Windowed probe: an application with the product's resources that runs the checker.
# The marker's object comes first in the link: by plain link order its static would then be
# torn down before the application object's, so only init_priority keeps the order right.
add_executable(InstanceProbe WIN32 $<TARGET_OBJECTS:dolk_marker> ${APPCORE_TESTS}/InstanceProbe.cpp
  $<TARGET_OBJECTS:dolk_res>)
target_link_libraries(InstanceProbe PRIVATE dolk_appcore dolkfw_entry dolkfw shell32)
target_link_options(InstanceProbe PRIVATE -municode)
dolk_test_target(InstanceProbe)

add_executable(CrashDumpTest ${APPCORE_TESTS}/CrashDumpTest.cpp)
target_link_libraries(CrashDumpTest PRIVATE dolk_appcore dolk_testsupport GTest::gtest_main)
add_dependencies(CrashDumpTest AppCoreProbe)
dolk_test_target(CrashDumpTest)
gtest_discover_tests(CrashDumpTest DISCOVERY_MODE PRE_TEST PROPERTIES TIMEOUT 300)

add_executable(CSingleInstanceCheckerTest ${APPCORE_TESTS}/CSingleInstanceCheckerTest.cpp
  $<TARGET_OBJECTS:dolk_marker>)
target_link_libraries(CSingleInstanceCheckerTest PRIVATE dolk_appcore dolk_testsupport GTest::gtest_main)
add_dependencies(CSingleInstanceCheckerTest InstanceProbe)
dolk_test_target(CSingleInstanceCheckerTest)
# These check which window is in front: no other test may create windows meanwhile.
gtest_discover_tests(CSingleInstanceCheckerTest DISCOVERY_MODE PRE_TEST PROPERTIES RUN_SERIAL TRUE)

# Carries the product's resources, so that its own version reads 2.14.
add_executable(CAboutDlgTest ${APPCORE_TESTS}/CAboutDlgTest.cpp $<TARGET_OBJECTS:dolk_res>)
target_link_libraries(CAboutDlgTest PRIVATE dolk_appcore dolk_testsupport GTest::gtest_main)
add_dependencies(CAboutDlgTest AppCoreProbe)
dolk_test_target(CAboutDlgTest)
# The dialog takes keys from the keyboard: no other window may take the foreground meanwhile.
gtest_discover_tests(CAboutDlgTest DISCOVERY_MODE PRE_TEST PROPERTIES RUN_SERIAL TRUE)

# The guard in the real dolk.exe (the run folders come from tests/e2e's support library).
add_executable(SingleInstanceE2ETest ${APPCORE_TESTS}/SingleInstanceE2ETest.cpp)
target_link_libraries(SingleInstanceE2ETest PRIVATE dolk_e2e_support dolk_testsupport GTest::gtest_main)
add_dependencies(SingleInstanceE2ETest dolk)
dolk_test_target(SingleInstanceE2ETest)
# One DOLK at a time in the prefix, and the starts check which window is in front.
gtest_discover_tests(SingleInstanceE2ETest DISCOVERY_MODE PRE_TEST
  PROPERTIES RESOURCE_LOCK dolk_pipe RUN_SERIAL TRUE TIMEOUT 180)
