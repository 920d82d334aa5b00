#!/usr/bin/env bash
# Starts the game in a window on a virtual X server, drives, and writes screenshots of driving,
# the pause panel, the loading cover and the ad overlays (English and Russian) into a folder (default: shots/).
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
  --screenshot "$OUT/city_after_boot.png"
run drive
run russian
run ads_en
run ads_ru
ls -1 "$OUT"/*.png
