# CMake package of the plug-in SDK: find_package(DolkSdk REQUIRED PATHS <sdk>/lib/cmake)
# gives Dolk::dolkfw (the framework), Dolk::log (dolklog.h, the log client: header only) and,
# when present, Dolk::serial (the serial service).
get_filename_component(_dolk_sdk "${CMAKE_CURRENT_LIST_DIR}/../../.." ABSOLUTE)

if(NOT TARGET Dolk::dolkfw)
  add_library(Dolk::dolkfw SHARED IMPORTED)
  set_target_properties(Dolk::dolkfw PROPERTIES
    IMPORTED_IMPLIB "${_dolk_sdk}/lib/libdolkfw.dll.a"
    INTERFACE_INCLUDE_DIRECTORIES "${_dolk_sdk}/include"
    INTERFACE_COMPILE_DEFINITIONS "UNICODE;_UNICODE"
    INTERFACE_LINK_LIBRARIES "comctl32;gdi32;user32")
endif()
if(NOT TARGET Dolk::serial AND EXISTS "${_dolk_sdk}/lib/libZADudizoZaz.dll.a")
  add_library(Dolk::serial SHARED IMPORTED)
  set_target_properties(Dolk::serial PROPERTIES
    IMPORTED_IMPLIB "${_dolk_sdk}/lib/libZADudizoZaz.dll.a"
    INTERFACE_INCLUDE_DIRECTORIES "${_dolk_sdk}/include")
endif()
if(NOT TARGET Dolk::log)
  add_library(Dolk::log INTERFACE IMPORTED)
  set_target_properties(Dolk::log PROPERTIES INTERFACE_INCLUDE_DIRECTORIES "${_dolk_sdk}/include")
endif()
set(DolkSdk_FOUND TRUE)
