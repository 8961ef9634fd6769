# Included from plugins/plugins.cmake, not added as a folder: build/sdk holds only the SDK.
# build/sdk: what a plug-in needs to build outside this tree. The framework's headers and
# import library, the serial service's header and import library, a CMake package and the
# walk-through's example:
#   build/sdk/include/*.h
#   build/sdk/lib/libdolkfw.dll.a, libZADudizoZaz.dll.a, libDolkStream.dll.a
#   build/sdk/lib/cmake/DolkSdk/DolkSdkConfig.cmake   (targets Dolk::dolkfw, Dolk::serial)
#   build/sdk/examples/Hello/hello.cpp
#   build/sdk/include/dolklog.h, build/sdk/examples/LogClient/log_example.c  (log clients)
#   build/sdk/include/dolkctl.h, build/sdk/examples/Control/ctl_example.c  (the control
#   channel, docs/scripting.md)
#   build/sdk/mingw-w64-x86_64.cmake   (the toolchain file for the CMake route)
set(DOLK_SDK_DIR ${CMAKE_BINARY_DIR}/sdk)
set(_sdk_here ${CMAKE_CURRENT_LIST_DIR})
get_filename_component(_sdk_root ${_sdk_here} DIRECTORY)

file(GLOB _sdk_headers CONFIGURE_DEPENDS ${_sdk_root}/framework/include/*.h)
set(_sdk_copy
  COMMAND ${CMAKE_COMMAND} -E make_directory ${DOLK_SDK_DIR}/include ${DOLK_SDK_DIR}/lib/cmake/DolkSdk
          ${DOLK_SDK_DIR}/examples/Hello
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${_sdk_headers} ${DOLK_SDK_DIR}/include
  COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_LINKER_FILE:dolkfw> ${DOLK_SDK_DIR}/lib
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${_sdk_here}/DolkSdkConfig.cmake
          ${DOLK_SDK_DIR}/lib/cmake/DolkSdk
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${_sdk_here}/examples/Hello/hello.cpp
          ${_sdk_here}/examples/Hello/CMakeLists.txt ${DOLK_SDK_DIR}/examples/Hello)
# Log clients need only the one header; the toolchain file serves plug-ins and clients.
list(APPEND _sdk_copy
  COMMAND ${CMAKE_COMMAND} -E make_directory ${DOLK_SDK_DIR}/examples/LogClient
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${_sdk_here}/include/dolklog.h ${DOLK_SDK_DIR}/include
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${_sdk_here}/include/dolkctl.h ${DOLK_SDK_DIR}/include
  COMMAND ${CMAKE_COMMAND} -E make_directory ${DOLK_SDK_DIR}/examples/Control
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${_sdk_here}/examples/Control/ctl_example.c
          ${DOLK_SDK_DIR}/examples/Control
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${_sdk_here}/examples/LogClient/log_example.c
          ${DOLK_SDK_DIR}/examples/LogClient
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${_sdk_here}/mingw-w64-x86_64.cmake ${DOLK_SDK_DIR})
set(_sdk_deps dolkfw)
if(TARGET ZADudizoZaz)
  list(APPEND _sdk_copy
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${_sdk_root}/maker/include/CSerialMonitorSerivce.h
            ${DOLK_SDK_DIR}/include
    COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_LINKER_FILE:ZADudizoZaz> ${DOLK_SDK_DIR}/lib)
  list(APPEND _sdk_deps ZADudizoZaz)
endif()
if(TARGET DolkStream)
  list(APPEND _sdk_copy
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${_sdk_root}/maker/include/DolkStream.h ${DOLK_SDK_DIR}/include
    COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_LINKER_FILE:DolkStream> ${DOLK_SDK_DIR}/lib)
  list(APPEND _sdk_deps DolkStream)
endif()

add_custom_target(dolk_sdk ALL ${_sdk_copy} VERBATIM)
add_dependencies(dolk_sdk ${_sdk_deps})
