# Tests of plug-in loading and the view list. Test plug-ins are small DLLs built from
# TestPlugin.cpp with -D options into build/tests/plugin-pool; tests copy them into
# folders of their own.
set(DOLK_PLUGIN_POOL ${DOLK_TEST_DIR}/plugin-pool)

function(dolk_test_plugin name)
  cmake_parse_arguments(P "" "" "DEFINES;LIBS" ${ARGN})
  add_library(${name} SHARED ${DOLK_PLUGINS_DIR}/tests/TestPlugin.cpp)
  target_compile_definitions(${name} PRIVATE ${P_DEFINES})
  target_link_libraries(${name} PRIVATE dolkfw ${P_LIBS})
  set_target_properties(${name} PROPERTIES PREFIX "" RUNTIME_OUTPUT_DIRECTORY ${DOLK_PLUGIN_POOL})
endfunction()

add_library(TPDep SHARED ${DOLK_PLUGINS_DIR}/tests/TestPluginDep.cpp)
set_target_properties(TPDep PROPERTIES PREFIX "" RUNTIME_OUTPUT_DIRECTORY ${DOLK_PLUGIN_POOL})

dolk_test_plugin(TPClass)
dolk_test_plugin(TPNoEntry DEFINES TEST_PLUGIN_NO_ENTRY)
dolk_test_plugin(TPNothing DEFINES TEST_PLUGIN_STORES_NOTHING)
dolk_test_plugin(TPNeedsDep DEFINES TEST_PLUGIN_NEEDS_DEP LIBS TPDep)

add_executable(PluginSearchTest ${DOLK_PLUGINS_DIR}/tests/PluginSearchTest.cpp)
target_link_libraries(PluginSearchTest PRIVATE dolk_plugins_core GTest::gtest_main)
add_dependencies(PluginSearchTest TPDep TPClass TPNoEntry TPNothing TPNeedsDep)
dolk_test_target(PluginSearchTest)
gtest_discover_tests(PluginSearchTest DISCOVERY_MODE PRE_TEST)

dolk_test_plugin(TPView DEFINES TEST_PLUGIN_VIEW)

add_executable(ViewListTest ${DOLK_PLUGINS_DIR}/tests/ViewListTest.cpp ${DOLK_PLUGINS_DIR}/tests/ViewListTest.rc)
target_link_libraries(ViewListTest PRIVATE dolk_plugins_core GTest::gtest_main)
add_dependencies(ViewListTest TPView)
dolk_test_target(ViewListTest)
# ExternalPluginTest needs a plug-in built elsewhere (DOLK_TEST_PLUGIN, DOLK_TEST_PLUGIN_TITLE):
# PluginSdkHello below builds one and runs it, so it is no entry of its own.
gtest_discover_tests(ViewListTest DISCOVERY_MODE PRE_TEST TEST_FILTER "-ExternalPluginTest.*")

# End to end against dolk.exe and the sample plug-ins; and the walk-through's plug-in, built
# from the document with its own command, in the in-process host and in DOLK itself.
add_executable(PluginsE2ETest ${DOLK_PLUGINS_DIR}/tests/PluginsE2ETest.cpp)
target_include_directories(PluginsE2ETest PRIVATE ${DOLK_PLUGINS_DIR}/tests ${DOLK_PLUGINS_DIR})
target_link_libraries(PluginsE2ETest PRIVATE dolkfw dolk_testsupport GTest::gtest_main)
add_dependencies(PluginsE2ETest dolk TPView Com_Connection Send)
dolk_test_target(PluginsE2ETest)
# ExternalPluginShows likewise runs under PluginSdkHello only.
gtest_discover_tests(PluginsE2ETest DISCOVERY_MODE PRE_TEST TEST_FILTER "-PluginsE2ETest.ExternalPluginShows"
  PROPERTIES RESOURCE_LOCK dolk_pipe TIMEOUT 120)

add_test(NAME PluginSdkHello
  COMMAND sh ${DOLK_PLUGINS_DIR}/tests/sdk_hello.sh ${CMAKE_BINARY_DIR}/sdk ${DOLK_ROOT_DIR}/docs/plugins.md
          $<TARGET_FILE:ViewListTest> ${DOLK_ROOT_DIR}/scripts/wine-run $<TARGET_FILE:PluginsE2ETest>)
set_tests_properties(PluginSdkHello PROPERTIES FAIL_REGULAR_EXPRESSION "SKIPPED|FAILED"
                     RESOURCE_LOCK dolk_pipe)
