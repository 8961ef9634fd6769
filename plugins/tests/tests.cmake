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

if(DOLK_PLUGINS_HAVE_DOCVIEW)
  dolk_test_plugin(TPView DEFINES TEST_PLUGIN_VIEW)

  add_executable(ViewListTest ${DOLK_PLUGINS_DIR}/tests/ViewListTest.cpp ${DOLK_PLUGINS_DIR}/tests/ViewListTest.rc)
  target_link_libraries(ViewListTest PRIVATE dolk_plugins_core GTest::gtest_main)
  add_dependencies(ViewListTest TPView)
  dolk_test_target(ViewListTest)
  gtest_discover_tests(ViewListTest DISCOVERY_MODE PRE_TEST)
endif()


# End to end against dolk.exe, once the whole tree has its targets (dolk.exe is made in app/),
# and the walk-through's plug-in, built from the document with its own command, in the
# in-process host and, when dolk.exe is there, in DOLK itself.
function(dolk_plugins_e2e_tests)
  # Deferred to the top folder's end, where this file's variables are gone.
  set(here ${CMAKE_CURRENT_FUNCTION_LIST_DIR})
  get_filename_component(root ${here}/../.. ABSOLUTE)
  set(e2e_exe "")
  if(TARGET dolk AND TARGET TPView AND TARGET Send)
    set(e2e_exe $<TARGET_FILE:PluginsE2ETest>)
  endif()
  if(TARGET ViewListTest AND TARGET dolk_sdk)
    add_test(NAME PluginSdkHello
      COMMAND sh ${here}/sdk_hello.sh ${CMAKE_BINARY_DIR}/sdk ${root}/docs/plugins.md
              $<TARGET_FILE:ViewListTest> ${root}/scripts/wine-run ${e2e_exe})
    set_tests_properties(PluginSdkHello PROPERTIES FAIL_REGULAR_EXPRESSION "SKIPPED|FAILED"
                         RESOURCE_LOCK dolk_pipe)
  endif()
  if(e2e_exe STREQUAL "")
    return()
  endif()
  add_executable(PluginsE2ETest ${here}/PluginsE2ETest.cpp)
  target_include_directories(PluginsE2ETest PRIVATE ${here} ${here}/..)
  target_link_libraries(PluginsE2ETest PRIVATE dolkfw GTest::gtest_main)
  add_dependencies(PluginsE2ETest dolk TPView Com_Connection Send)
  dolk_test_target(PluginsE2ETest)
  gtest_discover_tests(PluginsE2ETest DISCOVERY_MODE PRE_TEST
    PROPERTIES RESOURCE_LOCK dolk_pipe TIMEOUT 120)
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL dolk_plugins_e2e_tests)
