# Plug-in loading, the view templates and menu, the document and the child frame.
# dolk_plugins_core needs only the framework (tests link it); dolk_plugins adds the bodies of
# the application's and main frame's members and is linked into dolk.exe.
include_guard(GLOBAL)

set(DOLK_PLUGINS_DIR ${CMAKE_CURRENT_LIST_DIR})
get_filename_component(DOLK_ROOT_DIR ${DOLK_PLUGINS_DIR} DIRECTORY)

set(_dolk_plugins_core_sources
  ${DOLK_PLUGINS_DIR}/CPluginRecord.cpp
  ${DOLK_PLUGINS_DIR}/PluginSearch.cpp)
# The document and frame pieces need the framework's document/view classes.
set(DOLK_PLUGINS_HAVE_DOCVIEW OFF)
if(EXISTS ${DOLK_ROOT_DIR}/framework/include/FrameworkDoc.h)
  set(DOLK_PLUGINS_HAVE_DOCVIEW ON)
  list(APPEND _dolk_plugins_core_sources
    ${DOLK_PLUGINS_DIR}/CDOLKDoc.cpp
    ${DOLK_PLUGINS_DIR}/CChildFrame.cpp
    ${DOLK_PLUGINS_DIR}/ViewTemplates.cpp)
endif()

add_library(dolk_plugins_core STATIC ${_dolk_plugins_core_sources})
target_include_directories(dolk_plugins_core PUBLIC ${DOLK_PLUGINS_DIR} PRIVATE ${DOLK_ROOT_DIR}/res)
target_link_libraries(dolk_plugins_core PUBLIC dolkfw)

if(DOLK_PLUGINS_HAVE_DOCVIEW AND EXISTS ${DOLK_ROOT_DIR}/maker/include/CSerialMonitorSerivce.h)
  add_library(dolk_plugins STATIC
    ${DOLK_PLUGINS_DIR}/PluginLoader.cpp
    ${DOLK_PLUGINS_DIR}/ViewList.cpp)
  target_include_directories(dolk_plugins PRIVATE
    ${DOLK_ROOT_DIR}/app ${DOLK_ROOT_DIR}/frame ${DOLK_ROOT_DIR}/console
    ${DOLK_ROOT_DIR}/logpipe ${DOLK_ROOT_DIR}/maker/include)
  target_link_libraries(dolk_plugins PUBLIC dolk_plugins_core)
endif()

# The plug-in SDK in build/sdk (included, not added, so build/sdk holds nothing but the SDK).
include(${DOLK_ROOT_DIR}/sdk/sdk.cmake)

include(${DOLK_PLUGINS_DIR}/tests/tests.cmake)
