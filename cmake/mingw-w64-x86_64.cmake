# Cross-compile for 64-bit Windows with mingw-w64 (posix threads): the SDK's toolchain file,
# with packages found under the root path only and tests run under Wine through wine-run.
include(${CMAKE_CURRENT_LIST_DIR}/../sdk/mingw-w64-x86_64.cmake)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run)
