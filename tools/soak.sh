#!/usr/bin/env bash
# Soak run: MINUTES of simulated play (default 60) in the city, headless and faster than real
# time, best under the sanitizer build (AddressSanitizer + LeakSanitizer):
#   cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DWT_SANITIZE=ON -DWT_BENCH=OFF && cmake --build build-asan -j8
#   tools/soak.sh build-asan 60
# Drives, steers, brakes and fires in turns; each simulated minute it checks that no pose or
# velocity in the world is NaN or infinite and records the resident memory. Fails on a leak or
# sanitizer report, a non-finite number, or memory that keeps growing after the first minutes.
# usage: tools/soak.sh [BUILD_DIR] [MINUTES] [SCENE]
set -uo pipefail
BUILD=${1:-build-asan}
MINUTES=${2:-60}
SCENE=${3:-City}
EXE=$BUILD/app/wrecktown
[ -x "$EXE" ] || { echo "no game binary at $EXE" >&2; exit 2; }
WORK=$(mktemp -d /tmp/wt_soak.XXXXXX)
trap 'rm -rf "$WORK"' EXIT
python3 - "$WORK/soak.json" "$MINUTES" <<'PY'
import json, math, sys
minutes = int(sys.argv[2])
steps = [{"pref": "cControls", "int": 1}]
for m in range(minutes):
    for part in range(6):   # six 10 s stretches a minute
        i = m * 6 + part
        steps.append({"axes": {"Vertical": -1 if i % 9 == 0 else 1, "Horizontal": round(math.sin(i * 0.7) * 0.9, 2)}})
        steps.append({"key": "Space", "down": i % 4 == 1})
        steps.append({"key": "B", "down": i % 11 == 5})
        steps.append({"wait": 10})
    steps.append({"print": "memory"})
    steps.append({"print": "nonFinite"})
    steps.append({"expect": "nonFinite", "equals": 0})
json.dump(steps, open(sys.argv[1], "w"))
PY
start=$(date +%s)
ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:quarantine_size_mb=16} \
UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1} \
  "$EXE" --headless --scene "$SCENE" --seed 5 --prefs :memory: --script "$WORK/soak.json" \
    >"$WORK/out" 2>"$WORK/err"
rc=$?
secs=$(( $(date +%s) - start ))
mem=$(sed -n 's/.*"query":"memory","value":\([0-9]*\)}.*/\1/p' "$WORK/out")
bad=$(sed -n 's/.*"query":"nonFinite","value":\([0-9]*\)}.*/\1/p' "$WORK/out" | sort -n | tail -1)
n=$(echo "$mem" | grep -c .)
first=$(echo "$mem" | head -1); last=$(echo "$mem" | tail -1)
# Memory after a warm-up (a sixth of the run, at least one minute) against the end.
warm=$(( n / 6 )); [ "$warm" -lt 1 ] && warm=1
base=$(echo "$mem" | sed -n "${warm}p")
echo "soak: $MINUTES simulated minutes of $SCENE in ${secs}s real time, exit $rc"
echo "soak: resident memory $first KB at minute 1, $base KB at minute $warm, $last KB at minute $n"
echo "soak: largest count of non-finite numbers in the world: ${bad:-none}"
fail=0
[ "$rc" -eq 0 ] || { echo "FAIL: the run failed"; tail -40 "$WORK/err"; fail=1; }
[ "$n" -eq "$MINUTES" ] || { echo "FAIL: $n of $MINUTES minutes reported"; fail=1; }
[ "${bad:-1}" = 0 ] || { echo "FAIL: non-finite numbers in the world"; fail=1; }
if [ -n "$base" ] && [ -n "$last" ] && [ $(( last - base )) -gt $(( base / 10 + 16384 )) ]; then
  echo "FAIL: resident memory grew from $base KB to $last KB"; fail=1
fi
grep -q "LeakSanitizer\|AddressSanitizer\|runtime error" "$WORK/err" && { echo "FAIL: sanitizer report"; grep -m5 "Sanitizer\|runtime error" "$WORK/err"; fail=1; }
[ "$fail" -eq 0 ] && echo "soak: passed"
exit $fail
