# Checks of the executable itself: preferences across runs, recovery of a corrupt store,
# refusal of a bad scene file, and the script runner's exit codes.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
set(prefs ${WORK}/prefs.sqlite3)
set(scene ${DATA}/empty_scene.json)

function(run expect_rc)
  execute_process(COMMAND ${EXE} --headless --scene ${scene} --prefs ${prefs} ${ARGN}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL ${expect_rc})
    message(FATAL_ERROR "wrecktown ${ARGN}: exit ${rc}, expected ${expect_rc}\nstdout:\n${out}\nstderr:\n${err}")
  endif()
  set(OUT "${out}" PARENT_SCOPE)
  set(ERR "${err}" PARENT_SCOPE)
endfunction()

# A preference set by one run is read back by the next.
file(WRITE ${WORK}/set.json [=[[{"pref": "playerMoney", "int": 1234}, {"pref": "cLanguage", "int": 1}]]=])
file(WRITE ${WORK}/get.json [=[[{"print": "pref:playerMoney"}, {"expect": "pref:playerMoney", "equals": 1234},
  {"print": "scene"}, {"wait": 0.5}, {"expect": "time", "near": 0.5, "within": 0.02}]]=])
run(0 --script ${WORK}/set.json)
run(0 --script ${WORK}/get.json)
string(FIND "${OUT}" "{\"query\":\"pref:playerMoney\",\"value\":1234}" at)
if(at EQUAL -1)
  message(FATAL_ERROR "print did not write the JSON line; stdout:\n${OUT}")
endif()
string(FIND "${OUT}" "{\"query\":\"scene\",\"value\":\"empty_scene\"}" at)
if(at EQUAL -1)
  message(FATAL_ERROR "scene query wrong; stdout:\n${OUT}")
endif()

# A failed expectation sets a non-zero exit code and explains itself on standard error.
file(WRITE ${WORK}/fail.json [=[[{"expect": "pref:playerMoney", "equals": 1}]]=])
run(1 --script ${WORK}/fail.json)
string(FIND "${ERR}" "expected pref:playerMoney equals 1, got 1234" at)
if(at EQUAL -1)
  message(FATAL_ERROR "failed expectation not explained; stderr:\n${ERR}")
endif()

# A corrupt preferences file is moved aside and replaced.
file(REMOVE ${prefs} ${prefs}-wal ${prefs}-shm)
file(WRITE ${prefs} "this is not a database, just some bytes that are long enough to matter ..............")
run(0 --script ${WORK}/set.json)
file(GLOB aside ${prefs}.corrupt-*)
if(NOT aside)
  message(FATAL_ERROR "corrupt store was not moved aside; stderr:\n${ERR}")
endif()
run(0 --script ${WORK}/get.json)

# A scene file with an unknown field is refused, naming the file and the field.
execute_process(COMMAND ${EXE} --headless --scene ${DATA}/bad_field_scene.json --prefs ${prefs} --frames 1
  RESULT_VARIABLE rc ERROR_VARIABLE err)
if(rc EQUAL 0)
  message(FATAL_ERROR "bad scene was accepted")
endif()
foreach(part "bad_field_scene.json" "wL1PlusAmo" "objects[0].components[0]")
  string(FIND "${err}" "${part}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "refusal does not name ${part}:\n${err}")
  endif()
endforeach()

# Something other than a file at the store's path is never moved or written: the run goes on
# memory, says so, and leaves the path as it was.
file(MAKE_DIRECTORY ${WORK}/dir_store/prefs.sqlite3)
file(WRITE ${WORK}/dir_store/prefs.sqlite3/keep "keep")
foreach(p ${WORK}/dir_store/prefs.sqlite3 /dev/null)
  execute_process(COMMAND ${EXE} --headless --scene ${scene} --prefs ${p} --script ${WORK}/set.json
    RESULT_VARIABLE rc ERROR_VARIABLE err)
  string(FIND "${err}" "is not a regular file; progress is kept in memory" at)
  if(NOT rc EQUAL 0 OR at EQUAL -1)
    message(FATAL_ERROR "--prefs ${p}: exit ${rc}\n${err}")
  endif()
endforeach()
if(NOT EXISTS ${WORK}/dir_store/prefs.sqlite3/keep OR EXISTS ${WORK}/dir_store/prefs.sqlite3.corrupt-1
   OR EXISTS /dev/null.corrupt-1 OR EXISTS /dev/wrecktown.log)
  message(FATAL_ERROR "a store path that is not a file was touched")
endif()
execute_process(COMMAND test -c /dev/null RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "/dev/null is no longer a device")
endif()
