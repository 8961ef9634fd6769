# How a folder declares its test programs, once for all of them:
#   dolk_test_program  a program in build/tests (a probe, a benchmark, a gtest program that
#                      the caller registers itself with add_test)
#   dolk_gtest         a gtest program whose cases ctest lists one by one
#   dolk_pty_e2e       a gtest program run against the real dolk.exe with a device on a pty pair
# Each takes SOURCES, and optionally LINK (libraries), INCLUDES (folders) and DEPENDS (targets
# that must be built first, such as dolk or a plug-in the program drives).

# dolk_test_program(<name> SOURCES ... [GTEST] [LINK ...] [INCLUDES ...] [DEPENDS ...])
# GTEST links googletest's main.
function(dolk_test_program name)
  cmake_parse_arguments(PARSE_ARGV 1 T "GTEST" "" "SOURCES;LINK;INCLUDES;DEPENDS")
  add_executable(${name} ${T_SOURCES})
  if(T_INCLUDES)
    target_include_directories(${name} PRIVATE ${T_INCLUDES})
  endif()
  if(T_GTEST)
    list(APPEND T_LINK GTest::gtest_main)
  endif()
  if(T_LINK)
    target_link_libraries(${name} PRIVATE ${T_LINK})
  endif()
  if(T_DEPENDS)
    add_dependencies(${name} ${T_DEPENDS})
  endif()
  dolk_test_target(${name})
endfunction()

# dolk_gtest(<name> SOURCES ... [LINK ...] [INCLUDES ...] [DEPENDS ...] [PROPERTIES <prop> <value> ...])
# PROPERTIES go to every case (RESOURCE_LOCK, TIMEOUT, RUN_SERIAL), one value each.
function(dolk_gtest name)
  cmake_parse_arguments(PARSE_ARGV 1 T "" "" "SOURCES;LINK;INCLUDES;DEPENDS;PROPERTIES")
  dolk_test_program(${name} GTEST SOURCES ${T_SOURCES} LINK ${T_LINK} INCLUDES ${T_INCLUDES} DEPENDS ${T_DEPENDS})
  # The cases are listed when the tests run, not at build time: listing runs the program under Wine.
  if(T_PROPERTIES)
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST PROPERTIES ${T_PROPERTIES})
  else()
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST)
  endif()
endfunction()

# dolk_pty_e2e(<test> PROGRAM <target> PORTS <DOLK's COM port> <the device's COM port>
#              LOCKS <resource> ... [PROPERTIES <prop> <value> ...])
# One ctest entry for the whole program, run under scripts/with-pty-pair with dolk.exe told to
# open the first port (DOLK_SERIAL_PORT); a skipped case fails it, since a skip here means the
# port or the product was missing.
function(dolk_pty_e2e test)
  cmake_parse_arguments(PARSE_ARGV 1 T "" "PROGRAM" "PORTS;LOCKS;PROPERTIES")
  list(GET T_PORTS 0 dolkPort)
  list(GET T_PORTS 1 devicePort)
  string(TOLOWER ${dolkPort} dolkLink)
  string(TOLOWER ${devicePort} deviceLink)
  add_test(NAME ${test}
    COMMAND env DOLK_SERIAL_PORT=${dolkPort} sh ${CMAKE_SOURCE_DIR}/scripts/with-pty-pair ${dolkLink} ${deviceLink}
            $<TARGET_FILE:${T_PROGRAM}>)
  set_tests_properties(${test} PROPERTIES RESOURCE_LOCK "${T_LOCKS}" FAIL_REGULAR_EXPRESSION "SKIPPED|FAILED"
                       ${T_PROPERTIES})
endfunction()
