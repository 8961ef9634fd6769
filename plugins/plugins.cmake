# Plug-in loading, the view templates and menu, the document and the child frame: free
# functions and the plug-ins' classes over the framework alone, so tests link them as they
# are. The application's and the main frame's members that call them live in app/ and frame/.
set(DOLK_PLUGINS_DIR ${CMAKE_CURRENT_LIST_DIR})
get_filename_component(DOLK_ROOT_DIR ${DOLK_PLUGINS_DIR} DIRECTORY)

add_library(dolk_plugins_core STATIC
  ${DOLK_PLUGINS_DIR}/CPluginRecord.cpp
  ${DOLK_PLUGINS_DIR}/PluginSearch.cpp
  ${DOLK_PLUGINS_DIR}/PluginGate.cpp
  ${DOLK_PLUGINS_DIR}/CDOLKDoc.cpp
  ${DOLK_PLUGINS_DIR}/CChildFrame.cpp
  ${DOLK_PLUGINS_DIR}/ViewTemplates.cpp)
target_include_directories(dolk_plugins_core PUBLIC ${DOLK_PLUGINS_DIR} PRIVATE ${DOLK_ROOT_DIR}/res)
target_link_libraries(dolk_plugins_core PUBLIC dolkfw)

# The plug-in SDK in build/sdk (included, not added, so build/sdk holds nothing but the SDK).
include(${DOLK_ROOT_DIR}/sdk/sdk.cmake)

include(${DOLK_PLUGINS_DIR}/tests/tests.cmake)
