# The garage from the executable: buy a car and a weapon, fit it and start (the level select when
# it is there, else the loader's request); then a purchase survives the game being killed with
# SIGKILL right after it, and a second run reads it back.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
set(G ${SCRIPTS}/garage)

function(join out)
  set(all "")
  foreach(f ${ARGN})
    file(READ ${f} c)
    string(STRIP "${c}" c)
    string(REGEX REPLACE "^\\[" "" c "${c}")
    string(REGEX REPLACE "\\]$" "" c "${c}")
    if(all)
      set(all "${all},${c}")
    else()
      set(all "${c}")
    endif()
  endforeach()
  file(WRITE ${out} "[${all}]")
endfunction()

function(run prefs script)
  execute_process(COMMAND ${EXE} --headless --scene S2 --prefs ${prefs} --script ${script}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  message("${out}")
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${script}: exit ${rc}\n${err}")
  endif()
endfunction()

# 1. Buy, fit, start.
if(EXISTS ${ASSETS}/scenes/S3.json)
  file(WRITE ${WORK}/arrive.json [=[[{"waitUntil": "scene", "equals": "S3", "timeout": 5}]]=])
else()
  # No level select yet: the request fails, and the garage stays usable at full speed.
  file(WRITE ${WORK}/arrive.json [=[[{"wait": 1}, {"expect": "scene", "equals": "S2"},
    {"expect": "timeScale", "equals": 1}, {"expect": "pref:playerCCar", "equals": 0}]]=])
endif()
join(${WORK}/flow.json ${G}/buy_and_fit.json ${G}/then_start.json ${WORK}/arrive.json)
run(${WORK}/flow.sqlite3 ${WORK}/flow.json)

# 2. Buy, then SIGKILL as soon as the purchase is on screen.
join(${WORK}/buy_hold.json ${G}/buy_and_fit.json ${G}/hold.json)
set(prefs ${WORK}/kill.sqlite3)
execute_process(COMMAND sh -c "\"$0\" --headless --scene S2 --prefs \"$1\" --script \"$2\" > \"$3\" 2>&1 & pid=$!
  n=0
  until grep -q marker:stored \"$3\"; do
    if ! kill -0 $pid 2>/dev/null; then echo 'the game ended before the purchase'; exit 3; fi
    n=$((n+1)); [ $n -gt 600 ] && { kill -9 $pid; echo 'no purchase within 60 s'; exit 4; }
    sleep 0.1
  done
  kill -9 $pid; wait $pid; echo \"exit $?\""
  ${EXE} ${prefs} ${WORK}/buy_hold.json ${WORK}/killed.out
  RESULT_VARIABLE rc OUTPUT_VARIABLE out)
file(READ ${WORK}/killed.out killed)
if(NOT rc EQUAL 0 OR NOT out MATCHES "exit 137")
  message(FATAL_ERROR "the kill run went wrong (${rc}): ${out}\n${killed}")
endif()
if(NOT killed MATCHES "pref:car0ws")
  message(FATAL_ERROR "the purchase was not made before the kill:\n${killed}")
endif()
message("killed with SIGKILL after the purchase: ${out}")

# 3. A new run reads the purchase back.
run(${prefs} ${G}/read_back.json)
