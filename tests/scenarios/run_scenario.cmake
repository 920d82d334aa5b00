# Runs one scenario script headless with a fresh preferences file.
# A first step {"scene": "NAME"} is passed as --scene so the run starts there.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
file(READ ${SCRIPT} content)
set(scene_args)
string(JSON first_type ERROR_VARIABLE err TYPE "${content}" 0)
if(NOT err AND first_type STREQUAL "OBJECT")
  string(JSON scene ERROR_VARIABLE err2 GET "${content}" 0 scene)
  if(NOT err2)
    set(scene_args --scene ${scene})
  endif()
endif()
execute_process(COMMAND ${EXE} --headless ${scene_args} --prefs ${WORK}/prefs.sqlite3 --script ${SCRIPT}
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE errout)
message("${out}")
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "scenario failed (exit ${rc}):\n${errout}")
endif()
