# Variant 0 is the control: if it fails, the check proves nothing. Variants 1..7 must each
# fail with a type error on the handler, not with some unrelated error.
foreach(variant RANGE 0 7)
  execute_process(
    COMMAND ${CXX} -std=c++17 -fsyntax-only -DUNICODE -D_UNICODE -DWIN32_LEAN_AND_MEAN -DNOMINMAX
            -I${INCLUDE} -DVARIANT=${variant} ${SOURCE}
    RESULT_VARIABLE rc
    ERROR_VARIABLE err
    OUTPUT_QUIET)
  if(variant EQUAL 0)
    if(NOT rc EQUAL 0)
      message(FATAL_ERROR "the correct message map does not compile:\n${err}")
    endif()
  else()
    if(rc EQUAL 0)
      message(FATAL_ERROR "variant ${variant}: a handler of the wrong signature compiled")
    endif()
    if(NOT err MATCHES "cannot convert")
      message(FATAL_ERROR "variant ${variant} failed for another reason:\n${err}")
    endif()
  endif()
endforeach()
message(STATUS "7 wrong handler signatures rejected; the correct map compiles")
