# Bad input of every kind through the game itself: each case exits with its code (2: refused data
# or command line, 1: a script step that could not run, 0: a clean run) and a message naming the
# place and reason ("-": none expected).
# Nothing may crash, hang or be silently accepted. Cases are rows: NAME|EXIT|FRAGMENT|ARGS...
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
set(W ${WORK})

function(scene name text)
  file(WRITE ${W}/${name}.json "${text}")
endfunction()
# A scene of one object with the given components.
function(scene_with name components)
  scene(${name} "{\"objects\": [{\"name\": \"A\", \"components\": [${components}]}]}")
endfunction()

scene(big_number [=[{"objects": [{"name": "A", "transform": {"position": [1e400, 0, 0]}}]}]=])
scene(dup_key [=[{"objects": [{"name": "A", "name": "B"}]}]=])
scene(layer_wrap [=[{"objects": [{"name": "A", "layer": 4294967301}]}]=])
scene_with(enum_wrap [=[{"type": "Rigidbody", "interpolation": 4294967297}]=])
scene_with(wrong_kind [=[{"type": "MeshFilter", "mesh": "asset:material/track_ground"}]=])
scene_with(neg_box [=[{"type": "BoxCollider", "size": [1, -2, 1]}]=])
scene_with(neg_sphere [=[{"type": "SphereCollider", "radius": -0.5}]=])
scene_with(neg_capsule [=[{"type": "CapsuleCollider", "height": -1}]=])
scene_with(neg_mass [=[{"type": "Rigidbody", "mass": -3}]=])
scene_with(float_overflow [=[{"type": "ParticleSystem", "rate": 1e39}]=])
scene(missing_component [=[{"objects": [{"name": "A", "components": [{"type": "Rigidbody"}, {"type": "ConfigurableJoint",
  "connectedBody": {"object": "B", "component": "Rigidbody"}}]}, {"name": "B", "components": [{"type": "BoxCollider"}]}]}]=])
string(REPEAT [=[{"name": "a", "children": []=] 12000 open)
string(REPEAT "]}" 12000 close)
scene(deep "{\"objects\": [${open}${close}]}")
file(MAKE_DIRECTORY ${W}/dir_scene.json)
execute_process(COMMAND ln -s loop.json ${W}/loop.json)
execute_process(COMMAND mkfifo ${W}/fifo.json)
string(REPEAT "n" 300 longname)
scene(long_template "{\"objects\": [{\"template\": \"template:${longname}\"}]}")

# Scripts.
file(WRITE ${W}/s_big.json [=[[{"wait": 1e400}]]=])
file(WRITE ${W}/s_syntax.json "[\n  {\"wait\": 1},\n  {\"wait\" 2}\n]")
string(REPEAT "[" 100000 sopen)
string(REPEAT "]" 100000 sclose)
file(WRITE ${W}/s_deep.json "[{\"print\": ${sopen}${sclose}}]")
file(WRITE ${W}/s_wait.json [=[[{"wait": 1e30}]]=])
file(WRITE ${W}/s_timeout.json [=[[{"waitUntil": "frame", "atLeast": 1e9, "timeout": 1e30}]]=])
file(WRITE ${W}/s_until.json [=[[{"waitUntil": "frame", "atLeast": 1e12, "timeout": 600}]]=])
file(WRITE ${W}/s_nan_wait.json [=[[{"wait": -1}]]=])
file(WRITE ${W}/s_pref.json [=[[{"pref": "money", "int": 1000000000000}]]=])
file(WRITE ${W}/s_send.json [=[[{"send": {"object": "A", "message": "Nothing", "arg": 1e30}}, {"expect": "frame", "atLeast": 0}]]=])
scene(plain [=[{"objects": [{"name": "A"}]}]=])
file(WRITE ${W}/r_truncated.rec "{\"replay\": 1, \"seed\": 1, \"scene\": \"${W}/plain.json\"}\n{\"f\": 0, \"dt\": 0.02}\n")
file(WRITE ${W}/r_badframe.rec "{\"replay\": 1, \"seed\": 1, \"scene\": \"${W}/plain.json\"}\n{\"f\": 3, \"dt\": 1e30}\n{\"end\": 5}\n")
file(WRITE ${W}/r_prefs.rec "{\"replay\": 1, \"seed\": 1, \"scene\": \"${W}/plain.json\", \"prefs\": {\"money\": \"int:99999999999\"}}\n{\"end\": 5}\n")
file(WRITE ${W}/r_ok.rec "{\"replay\": 1, \"seed\": 1, \"scene\": \"${W}/plain.json\"}\n{\"end\": 5}\n")

set(cases
  "big_number|2|big_number.json: at line 1, column|--scene|${W}/big_number.json"
  "dup_key|2|at objects[0].name: duplicate key \"name\"|--scene|${W}/dup_key.json"
  "layer_wrap|2|at objects[0].layer: layer must be 0..31|--scene|${W}/layer_wrap.json"
  "enum_wrap|2|objects[0].components[0].interpolation: enum value out of range|--scene|${W}/enum_wrap.json"
  "wrong_kind|2|expected a \"mesh\" asset here, found \"material/track_ground\"|--scene|${W}/wrong_kind.json"
  "neg_box|2|BoxCollider is unusable: size must not be negative|--scene|${W}/neg_box.json"
  "neg_sphere|2|radius must not be negative|--scene|${W}/neg_sphere.json"
  "neg_capsule|2|radius and height must not be negative|--scene|${W}/neg_capsule.json"
  "neg_mass|2|mass must not be negative|--scene|${W}/neg_mass.json"
  "float_overflow|2|objects[0].components[0].rate: number out of range|--scene|${W}/float_overflow.json"
  "missing_component|2|\"B\" has no component Rigidbody|--scene|${W}/missing_component.json"
  "deep|2|nested deeper than 256 levels|--scene|${W}/deep.json"
  "dir_scene|2|dir_scene.json: is a directory, not a file|--scene|${W}/dir_scene.json"
  "loop|2|loop.json: cannot open file: Too many levels of symbolic links|--scene|${W}/loop.json"
  "fifo|2|fifo.json: not a regular file|--scene|${W}/fifo.json"
  "dev_zero|2|/dev/zero: not a regular file|--scene|/dev/zero"
  "long_name|2|cannot open file: File name too long|--scene|${W}/${longname}.json"
  "long_template|2|template name too long|--scene|${W}/long_template.json"
  "script_big|2|s_big.json: at line 1, column|--scene|${W}/plain.json|--script|${W}/s_big.json"
  "script_syntax|2|s_syntax.json: at line 3, column 11: invalid JSON|--scene|${W}/plain.json|--script|${W}/s_syntax.json"
  "script_deep|2|nested deeper than 256 levels|--scene|${W}/plain.json|--script|${W}/s_deep.json"
  "script_fifo|2|fifo.json: not a regular file|--scene|${W}/plain.json|--script|${W}/fifo.json"
  "script_wait|1|step 1: wait: seconds must be from 0 to 604800|--scene|${W}/plain.json|--script|${W}/s_wait.json"
  "script_timeout|1|step 1: timeout: seconds must be from 0 to 604800|--scene|${W}/plain.json|--script|${W}/s_timeout.json"
  "script_neg_wait|1|step 1: wait: seconds must be from 0|--scene|${W}/plain.json|--script|${W}/s_nan_wait.json"
  "script_until|1|step 1: waitUntil frame at least 1000000000000.0  timed out after 600 s|--scene|${W}/plain.json|--script|${W}/s_until.json"
  "script_pref|1|step 1: int: a preference integer is a whole number|--scene|${W}/plain.json|--script|${W}/s_pref.json"
  "script_send|0|-|--scene|${W}/plain.json|--script|${W}/s_send.json"
  "frames_neg|2|--frames takes a whole number|--scene|${W}/plain.json|--frames|-1"
  "frames_huge|2|--frames takes a whole number|--scene|${W}/plain.json|--frames|99999999999999999999999"
  "seconds_neg|2|--seconds takes a number of seconds|--scene|${W}/plain.json|--seconds|-1"
  "seconds_nan|2|--seconds takes a number of seconds|--scene|${W}/plain.json|--seconds|nan"
  "seconds_inf|2|--seconds takes a number of seconds|--scene|${W}/plain.json|--seconds|inf"
  "seconds_1e30|2|--seconds takes a number of seconds|--scene|${W}/plain.json|--seconds|1e30"
  "seed_neg|2|--seed takes a whole number|--scene|${W}/plain.json|--seed|-1"
  "window_garbage|2|--window takes a whole number|--window|12x7q"
  "replay_not_recording|2|not a wrecktown recording|--replay|${W}/plain.json"
  "replay_truncated|2|the recording has no end line|--replay|${W}/r_truncated.rec"
  "replay_bad_dt|2|r_badframe.rec: at line 2: frame time out of range|--replay|${W}/r_badframe.rec"
  "replay_bad_pref|2|at prefs.money: bad value|--replay|${W}/r_prefs.rec"
  "replay_with_scene|2|--replay takes its scene, seed, inputs and length from the recording|--replay|${W}/r_ok.rec|--scene|${W}/plain.json"
  "replay_ok|0|-|--replay|${W}/r_ok.rec"
  "record_unwritable|2|cannot write the recording|--scene|${W}/plain.json|--frames|1|--record|${W}/dir_scene.json"
)

set(failed "")
foreach(row IN LISTS cases)
  string(REPLACE "|" ";" f "${row}")
  list(POP_FRONT f name want fragment)
  execute_process(COMMAND ${EXE} --headless --prefs :memory: ${f}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 60)
  set(at 0)
  if(NOT fragment STREQUAL "-")
    string(FIND "${err}" "${fragment}" at)
  endif()
  if(NOT rc STREQUAL "${want}" OR at EQUAL -1)
    string(SUBSTRING "${err}" 0 600 shown)
    string(APPEND failed "\n${name}: exit ${rc} (expected ${want}), wanted \"${fragment}\" in:\n${shown}\n")
  endif()
endforeach()
if(failed)
  message(FATAL_ERROR "bad inputs not refused as expected:${failed}")
endif()
list(LENGTH cases n)
message("${n} bad inputs refused with their place and reason")
