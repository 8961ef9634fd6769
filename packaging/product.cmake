# Included by the top CMakeLists.txt after its folders. The product: every executable and
# DLL that lands in build/bin (targets that keep the default output folder), and the shared
# mingw runtime. Tests and plug-ins of tests set their own output folder and so stay out,
# and so does anything a user drops into build/bin. Gives:
#   target dolk_product                 builds exactly the product (make run, make dist)
#   build/product-files.txt             the product's file names, one a line; tests copy
#                                       these, and only these, out of build/bin
set(DOLK_PRODUCT_LIST ${CMAKE_BINARY_DIR}/product-files.txt)

function(dolk_collect_product dir out)
  set(found ${${out}})
  get_property(dir_targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(t ${dir_targets})
    get_target_property(type ${t} TYPE)
    get_target_property(outdir ${t} RUNTIME_OUTPUT_DIRECTORY)
    get_target_property(excluded ${t} EXCLUDE_FROM_ALL)
    if(type MATCHES "^(EXECUTABLE|SHARED_LIBRARY|MODULE_LIBRARY)$" AND NOT excluded
       AND "${outdir}" STREQUAL "${DOLK_BIN_DIR}")
      list(APPEND found ${t})
    endif()
  endforeach()
  foreach(sub ${subdirs})
    get_property(sub_excluded DIRECTORY ${sub} PROPERTY EXCLUDE_FROM_ALL)
    if(NOT sub_excluded)
      dolk_collect_product(${sub} found)
    endif()
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

function(dolk_product_targets)
  set(targets "")
  dolk_collect_product(${CMAKE_SOURCE_DIR} targets)
  set(lines "")
  foreach(t ${targets})
    string(APPEND lines "$<TARGET_FILE_NAME:${t}>\n")
  endforeach()
  foreach(dll ${DOLK_RUNTIME_DLLS})
    get_filename_component(name ${dll} NAME)
    string(APPEND lines "${name}\n")
  endforeach()
  file(GENERATE OUTPUT ${DOLK_PRODUCT_LIST} CONTENT "${lines}")
  add_custom_target(dolk_product DEPENDS ${targets})
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL dolk_product_targets)

# make dist's output, installed, run and uninstalled under Wine in a fresh prefix of its own
# (about 20 s, most of it the prefix).
find_program(DOLK_MAKENSIS makensis)
if(DOLK_MAKENSIS)
  add_test(NAME DolkInstaller
    COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/tests/installer_test.sh ${CMAKE_BINARY_DIR} ${PROJECT_VERSION})
  set_tests_properties(DolkInstaller PROPERTIES TIMEOUT 240 FAIL_REGULAR_EXPRESSION "FAIL:")
endif()
