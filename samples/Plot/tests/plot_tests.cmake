# The Plot's logic alone; the view in the real dolk.exe is tested end to end below.
dolk_gtest(PlotDataTest SOURCES ${CMAKE_CURRENT_LIST_DIR}/PlotDataTest.cpp LINK dolk_plot_logic)

# The view in the real dolk.exe, with a device on a pty pair (COM31 for DOLK, COM32 for the
# device). It holds the serial ports and the pipe while it runs, and alone: its export
# dialogs take the foreground, which tests that type into the focused window rely on.
if("tests" IN_LIST DOLK_DIRS)
  dolk_test_program(PlotE2ETest GTEST SOURCES ${CMAKE_CURRENT_LIST_DIR}/PlotE2ETest.cpp
    INCLUDES ${CMAKE_CURRENT_LIST_DIR} ${CMAKE_CURRENT_LIST_DIR}/..
      ${CMAKE_CURRENT_LIST_DIR}/../../common ${CMAKE_SOURCE_DIR}/framework/include ${CMAKE_SOURCE_DIR}/maker/include
    LINK dolk_e2e_support DEPENDS dolk Plot logclient)
  dolk_pty_e2e(PlotE2E PROGRAM PlotE2ETest PORTS COM31 COM32 LOCKS maker_serial_ports dolk_pipe
    PROPERTIES RUN_SERIAL TRUE TIMEOUT 300)
endif()
