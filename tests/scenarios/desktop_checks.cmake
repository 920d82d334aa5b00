# Checks of the desktop window (skipped without a display): the sound library and ALSA keep
# their own messages off standard error, the display line says what the window got, --fps
# shows the frame-rate readout and bad display options are refused.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
if("$ENV{DISPLAY}" STREQUAL "")
  message(STATUS "no display: desktop checks skipped")
  return()
endif()

file(WRITE ${WORK}/fps.json [=[[{"wait": 0.7},
  {"expect": "object:FrameRateReadout", "equals": {"active": true, "position": [0, 0, 0]}},
  {"print": "label:FrameRateText"}]]=])
execute_process(COMMAND ${EXE} --scene ${DATA}/empty_scene.json --prefs :memory: --window 640x360 --fps
    --script ${WORK}/fps.json
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "desktop run with --fps: exit ${rc}\nstdout:\n${out}\nstderr:\n${err}")
endif()
foreach(noise "ALSA lib" "AL lib:")
  string(FIND "${err}" "${noise}" at)
  if(NOT at EQUAL -1)
    message(FATAL_ERROR "the sound libraries' own messages reached standard error:\n${err}")
  endif()
endforeach()
string(REGEX MATCH "display: [^\n]*(multisampling)[^\n]*(vertical sync|frame cap [0-9]+ fps)" line "${err}")
if(line STREQUAL "")
  message(FATAL_ERROR "no display line on standard error:\n${err}")
endif()
string(REGEX MATCH "\"value\":\"[0-9]+ fps  [0-9.]+ ms\"" readout "${out}")
if(readout STREQUAL "")
  message(FATAL_ERROR "the readout shows no frame rate; stdout:\n${out}")
endif()

foreach(bad "--max-fps;-1" "--msaa;64" "--max-fps")
  execute_process(COMMAND ${EXE} --headless ${bad} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(rc EQUAL 0)
    message(FATAL_ERROR "wrecktown ${bad} was accepted")
  endif()
endforeach()
