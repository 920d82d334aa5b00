#!/usr/bin/env bash
# Starts the game in a window on a virtual X server, drives, and writes screenshots of the main
# menu and its settings, the test drives, the two levels, driving, the pause panel, the loading
# cover and the ad overlays (English and Russian; the menu also at 1920x1080) into a folder
# (default: shots/).
set -euo pipefail
cd "$(dirname "$0")/.."
OUT=$(realpath -m "${1:-shots}")
mkdir -p "$OUT"
BUILD=${WT_BUILD_DIR:-build}
tools/deps.sh
cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$BUILD" --target wrecktown -j"$(nproc)"
X=(xvfb-run -a -s "-screen 0 1280x720x24")
[ -n "${DISPLAY:-}" ] && X=()
run() {  # script name
  sed "s#OUT/#$OUT/#g" "tools/screenshots/$1.json" > "$OUT/$1.script.json"
  "${X[@]}" "$BUILD/app/wrecktown" --window 1280x720 --prefs "$OUT/prefs-$1.sqlite3" --script "$OUT/$1.script.json"
}
"${X[@]}" "$BUILD/app/wrecktown" --window 1280x720 --seconds 8 --prefs "$OUT/prefs-boot.sqlite3" \
  --screenshot "$OUT/menu_after_boot.png"
run drive
run russian
# Feel of driving and fighting: a lamp post knocked down, skid marks, reversing into the rim,
# the map, firing, the damage fire at low health and a barrel going off next to the car.
for s in feel_lamppost feel_skid feel_rim feel_map feel_fire feel_damage feel_blast; do run "$s"; done
run ads_en
run ads_ru
run menu
# The menu at full HD as well.
sed "s#OUT/#$OUT/1080p_#g" "tools/screenshots/menu.json" > "$OUT/menu1080.script.json"
xvfb-run -a -s "-screen 0 1920x1080x24" "$BUILD/app/wrecktown" --window 1920x1080 --prefs "$OUT/prefs-menu1080.sqlite3" \
  --script "$OUT/menu1080.script.json"
ls -1 "$OUT"/*.png
