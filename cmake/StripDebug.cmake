# Shipped binaries carry no debug sections: Wine reads them into each process's private
# memory (about 26 MB for DOLK, most of it libstdc++'s). Every module linked into
# build/bin, and the mingw runtime copied there, has its debug information moved into
# build/bin/.debug/NAME.debug right after the link, with a debug link left in the binary.
# Test programs, linked elsewhere, keep theirs.
set(DOLK_STRIP_DEBUG sh ${CMAKE_CURRENT_LIST_DIR}/strip-debug.sh ${CMAKE_OBJCOPY} ${CMAKE_STRIP} ${DOLK_BIN_DIR})
# The script's digest stands in the link rule, so that a changed script links every binary
# again (ninja compares rules' command lines, not the files they run).
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/strip-debug.sh)
file(SHA1 ${CMAKE_CURRENT_LIST_DIR}/strip-debug.sh _dolk_strip_digest)
string(JOIN " " _dolk_strip_rule env DOLK_STRIP_SCRIPT=${_dolk_strip_digest} ${DOLK_STRIP_DEBUG} <TARGET>)
foreach(lang C CXX)
  list(APPEND CMAKE_${lang}_CREATE_SHARED_LIBRARY "${_dolk_strip_rule}")
  list(APPEND CMAKE_${lang}_LINK_EXECUTABLE "${_dolk_strip_rule}")
endforeach()

function(dolk_strip_copied_runtime)
  foreach(dll ${ARGN})
    get_filename_component(name ${dll} NAME)
    execute_process(COMMAND ${DOLK_STRIP_DEBUG} ${DOLK_BIN_DIR}/${name} RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
      message(FATAL_ERROR "could not move the debug sections out of ${name}")
    endif()
  endforeach()
endfunction()
