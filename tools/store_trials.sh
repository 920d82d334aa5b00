#!/usr/bin/env bash
# Save-store trials against the real game binary:
#   kill -9 at a random moment while the game writes (N trials, default 100): no acknowledged
#   value is lost and the store always opens;
#   (as root) a full disk during a write, on a small tmpfs: the game keeps running, says so once,
#   keeps the old values and writes again when space returns; a read-only store; a store locked
#   by another process; a directory and /dev/null at the path.
# usage: tools/store_trials.sh [BUILD_DIR] [KILL_TRIALS]
set -uo pipefail
BUILD=${1:-build}
TRIALS=${2:-100}
EXE=$BUILD/app/wrecktown
[ -x "$EXE" ] || { echo "no game binary at $EXE" >&2; exit 2; }
WORK=$(mktemp -d /tmp/wt_store_trials.XXXXXX)
MNT=""
cleanup() {
  [ -n "$MNT" ] && mountpoint -q "$MNT" && umount "$MNT"
  rm -rf "$WORK"
}
trap cleanup EXIT
echo '{"objects": [{"name": "A"}]}' > "$WORK/scene.json"
fail=0
bad() { echo "FAIL: $*"; fail=1; }
# Reads a preference through the game itself (also proves the store opens).
readpref() {  # PATH KEY -> value or "null"
  echo "[{\"print\": \"pref:$2\"}]" > "$WORK/read.json"
  "$EXE" --headless --scene "$WORK/scene.json" --prefs "$1" --script "$WORK/read.json" 2>"$WORK/read.err" |
    sed -n 's/.*"value":\(.*\)}$/\1/p' | tail -1
}

# ---- kill -9 ---------------------------------------------------------------------------------
python3 - "$WORK/writer.json" <<'PY'
import json, sys
steps = []
for i in range(1, 20001):
    steps.append({"pref": "counter", "int": i})
    if i % 7 == 0:
        steps.append({"pref": "blob", "string": ("%06d" % i) * 400})   # 2.4 KB rows, pages split
    steps.append({"print": "pref:counter"})
json.dump(steps, open(sys.argv[1], "w"))
PY
# How long the whole writer takes here: kills land anywhere inside that.
start=$(date +%s%N)
"$EXE" --headless --scene "$WORK/scene.json" --prefs "$WORK/calibrate.sqlite3" --script "$WORK/writer.json" >/dev/null 2>&1
span_ms=$(( ($(date +%s%N) - start) / 1000000 ))
[ "$span_ms" -lt 50 ] && span_ms=50
lost=0; opened=0; maxack=0; minack=999999; mid=0
for t in $(seq 1 "$TRIALS"); do
  store="$WORK/kill/$t/prefs.sqlite3"
  mkdir -p "$(dirname "$store")"
  "$EXE" --headless --scene "$WORK/scene.json" --prefs "$store" --script "$WORK/writer.json" \
    >"$WORK/kill/$t/out" 2>/dev/null &
  pid=$!
  ms=$(( (RANDOM * 32768 + RANDOM) % (span_ms * 9 / 10) + 5 ))
  sleep "$(printf '%d.%03d' $((ms / 1000)) $((ms % 1000)))"
  kill -9 "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  ack=$(sed -n 's/.*"value":\([0-9]*\)}$/\1/p' "$WORK/kill/$t/out" | tail -1)
  ack=${ack:-0}
  got=$(readpref "$store" counter)
  if grep -q "moved aside\|damaged" "$WORK/read.err"; then bad "trial $t: store reported damaged"; fi
  if [ "$got" != "null" ] || [ "$ack" = 0 ]; then opened=$((opened + 1)); fi
  if [ "$got" = "null" ]; then got=0; fi
  if [ "$got" -lt "$ack" ]; then lost=$((lost + 1)); bad "trial $t: acknowledged $ack, store holds $got"; fi
  [ "$ack" -gt "$maxack" ] && maxack=$ack
  [ "$ack" -lt "$minack" ] && minack=$ack
  [ "$ack" -lt 20000 ] && mid=$((mid + 1))
done
echo "kill -9: $TRIALS trials ($mid while still writing) over a ${span_ms} ms writer, $opened stores opened, $lost lost an acknowledged value" \
     "(killed after $minack to $maxack acknowledged writes of 20000)"

# ---- a directory and /dev/null at the path -----------------------------------------------------
echo '[{"pref": "money", "int": 5}, {"expect": "pref:money", "equals": 5}]' > "$WORK/set5.json"
mkdir -p "$WORK/dir/prefs.sqlite3"
for p in "$WORK/dir/prefs.sqlite3" /dev/null; do
  "$EXE" --headless --scene "$WORK/scene.json" --prefs "$p" --script "$WORK/set5.json" 2>"$WORK/e" ||
    bad "--prefs $p: exit $?"
  grep -q "not a regular file" "$WORK/e" || bad "--prefs $p: the fallback to memory was not said"
done
[ -d "$WORK/dir/prefs.sqlite3" ] && [ -c /dev/null ] || bad "a path that is not a file was touched"
echo "directory and /dev/null at the path: run on memory, path untouched"

# ---- a store locked by another process ---------------------------------------------------------
lock="$WORK/lock/prefs.sqlite3"; mkdir -p "$WORK/lock"
echo '[{"pref": "money", "int": 700}]' > "$WORK/set700.json"
"$EXE" --headless --scene "$WORK/scene.json" --prefs "$lock" --script "$WORK/set700.json" 2>/dev/null
python3 -c "
import sqlite3, sys, time
c = sqlite3.connect(sys.argv[1], isolation_level=None)
c.execute('BEGIN EXCLUSIVE'); time.sleep(2.0); c.execute('COMMIT')" "$lock" &
lockpid=$!
sleep 0.3
echo '[{"expect": "pref:money", "equals": 700}, {"pref": "money", "int": 800}, {"expect": "pref:money", "equals": 800}]' > "$WORK/lockrun.json"
"$EXE" --headless --scene "$WORK/scene.json" --prefs "$lock" --script "$WORK/lockrun.json" 2>"$WORK/e" ||
  bad "locked store: exit $? $(cat "$WORK/e")"
wait $lockpid
[ "$(readpref "$lock" money)" = 800 ] || bad "locked store: the change made during the lock was lost"
grep -q "moved aside" "$WORK/e" && bad "locked store was moved aside"
echo "locked store: progress read during the lock, the change written once the lock was released"

if [ "$(id -u)" -ne 0 ]; then
  echo "not root: full-disk and read-only mount trials skipped"
  exit $fail
fi

# ---- full disk, on a small tmpfs ----------------------------------------------------------------
MNT="$WORK/mnt"; mkdir -p "$MNT"
if mount -t tmpfs -o size=1m tmpfs "$MNT" 2>/dev/null; then
  store="$MNT/prefs.sqlite3"
  echo '[{"pref": "money", "int": 1000}, {"pref": "car1", "string": "True"}]' > "$WORK/s1.json"
  "$EXE" --headless --scene "$WORK/scene.json" --prefs "$store" --script "$WORK/s1.json" 2>/dev/null
  # The disk fills while the game runs (after its first write), so later writes fail; the game
  # goes on and reads back what it set. Space returns while it runs and the next write saves
  # everything. The script waits for this tool's marker files between the steps.
  python3 - "$WORK/s2.json" "$WORK" <<'PY'
import json, sys
w = sys.argv[2]
steps = [{"pref": "money", "int": 1500}, {"print": "frame"},
         {"waitUntil": "file:" + w + "/full", "equals": True, "timeout": 86400},
         {"pref": "money", "int": 2000}, {"pref": "blob", "string": "x" * 200000},
         {"expect": "pref:money", "equals": 2000},
         {"waitUntil": "file:" + w + "/space", "equals": True, "timeout": 86400},
         {"pref": "tick", "int": 1}, {"expect": "pref:money", "equals": 2000}]
json.dump(steps, open(sys.argv[1], "w"))
PY
  rm -f "$MNT/filler" "$WORK/full" "$WORK/space"
  "$EXE" --headless --scene "$WORK/scene.json" --prefs "$store" --script "$WORK/s2.json" >"$WORK/full.out" 2>"$WORK/full.err" &
  pid=$!
  for _ in $(seq 1 1200); do [ -s "$WORK/full.out" ] && break; sleep 0.05; done
  dd if=/dev/zero of="$MNT/filler" bs=4k 2>/dev/null   # fills the disk
  touch "$WORK/full"
  for _ in $(seq 1 1200); do grep -q "cannot be saved" "$WORK/full.err" && break; sleep 0.05; done
  [ "$(readpref "$store" money)" = 1500 ] || bad "full disk: the old value is not in the file while full"
  rm -f "$MNT/filler"
  touch "$WORK/space"
  wait $pid || bad "full disk: the game failed (exit $?): $(cat "$WORK/full.err")"
  n=$(grep -c "cannot be saved" "$WORK/full.err")
  [ "$n" = 1 ] || bad "full disk: said $n times (expected once)"
  grep -q "saved again" "$WORK/full.err" || bad "full disk: no second attempt once space returned"
  [ "$(readpref "$store" money)" = 2000 ] || bad "full disk: the change was not written when space returned"
  [ "$(readpref "$store" tick)" = 1 ] || bad "full disk: the later write was lost"
  grep -q "moved aside" "$WORK/full.err" && bad "full disk: store moved aside"
  echo "full disk: kept running, said so $n time(s), old values kept, written again when space returned"

  # Full at start with an existing store: it opens and reads; a new store runs on memory.
  dd if=/dev/zero of="$MNT/filler" bs=4k 2>/dev/null
  [ "$(readpref "$store" money)" = 2000 ] || bad "full disk at start: progress not readable"
  "$EXE" --headless --scene "$WORK/scene.json" --prefs "$MNT/new/prefs.sqlite3" --script "$WORK/set5.json" 2>"$WORK/e" ||
    bad "full disk at start, new store: exit $?"
  grep -q "kept in memory" "$WORK/e" || bad "full disk at start: the fallback to memory was not said"
  rm -f "$MNT/filler"
  echo "full disk at start: the existing store reads its progress, a new one runs on memory"

  # Read-only store: the same mount remounted read-only.
  sum=$(md5sum "$store" | cut -d' ' -f1)
  mount -o remount,ro "$MNT"
  echo '[{"expect": "pref:money", "equals": 2000}, {"pref": "money", "int": 3000}, {"expect": "pref:money", "equals": 3000}]' > "$WORK/ro.json"
  "$EXE" --headless --scene "$WORK/scene.json" --prefs "$store" --script "$WORK/ro.json" 2>"$WORK/e" ||
    bad "read-only store: exit $? $(cat "$WORK/e")"
  grep -q "moved aside" "$WORK/e" && bad "read-only store: says moved aside"
  grep -q "kept in memory" "$WORK/e" || bad "read-only store: the fallback was not said"
  [ "$(md5sum "$store" | cut -d' ' -f1)" = "$sum" ] || bad "read-only store: the file changed"
  echo "read-only store: progress read, changes kept in memory, file untouched"
  umount "$MNT"
else
  echo "tmpfs cannot be mounted here: full-disk trials skipped"
fi
exit $fail
