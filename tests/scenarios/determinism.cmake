# The same scene, seed and inputs give the same run, frame for frame: two headless drives on the
# test track must print identical numbers.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
file(WRITE ${WORK}/drive.json [=[[
 {"pref": "cControls", "int": 1},
 {"axes": {"Vertical": 1, "Horizontal": 0.4}}, {"wait": 6},
 {"print": "object:Car1_Hatchback"},
 {"print": "component:VehicleController.velocity"},
 {"key": "B", "down": true}, {"wait": 1.5},
 {"print": "object:Car1_Hatchback"},
 {"print": "component:VehicleController.transmission"}]]=])
foreach(run 1 2)
  execute_process(COMMAND ${EXE} --headless --scene TestTrack --seed 7 --prefs ${WORK}/prefs${run}.sqlite3
                  --script ${WORK}/drive.json
    RESULT_VARIABLE rc OUTPUT_VARIABLE out${run} ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "run ${run} failed (exit ${rc}):\n${err}")
  endif()
endforeach()
string(FIND "${out1}" "position" at)
if(at EQUAL -1)
  message(FATAL_ERROR "the car was not found:\n${out1}")
endif()
if(NOT out1 STREQUAL out2)
  message(FATAL_ERROR "two identical runs differ:\n--- first\n${out1}\n--- second\n${out2}")
endif()
message("${out1}")
