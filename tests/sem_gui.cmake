# Fails when the given executable links Qt Widgets or Qt Gui.
execute_process(COMMAND ldd ${TARGET_FILE} OUTPUT_VARIABLE libs RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "ldd failed on ${TARGET_FILE}")
endif()
if(libs MATCHES "libQt6(Widgets|Gui)")
  message(FATAL_ERROR "${TARGET_FILE} links Qt Widgets or Gui:\n${libs}")
endif()
message(STATUS "${TARGET_FILE}: no Qt Widgets or Gui")
