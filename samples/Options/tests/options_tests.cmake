# The view in the real dolk.exe; it reads the screen, so it runs alone.
if("tests" IN_LIST DOLK_DIRS)
  dolk_gtest(OptionsE2ETest SOURCES ${CMAKE_CURRENT_LIST_DIR}/OptionsE2ETest.cpp
    INCLUDES ${CMAKE_CURRENT_LIST_DIR}/.. ${CMAKE_CURRENT_LIST_DIR}/../../common ${CMAKE_SOURCE_DIR}/framework/include
    LINK dolk_e2e_support DEPENDS dolk Options
    PROPERTIES RESOURCE_LOCK dolk_pipe RUN_SERIAL TRUE TIMEOUT 120)
endif()
