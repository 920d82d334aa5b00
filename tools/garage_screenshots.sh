#!/usr/bin/env bash
# Screenshots of the garage ("S2") in English and Russian at 1280x720 and 1920x1080, on a virtual
# X server: the car screen, a bought car, the categories, weapons, the weapon upgrades, the twin,
# a locked part level and the money notice. Written into a folder (default: shots/).
set -euo pipefail
cd "$(dirname "$0")/.."
OUT=$(realpath -m "${1:-shots}")
mkdir -p "$OUT"
BUILD=${WT_BUILD_DIR:-build}
cmake --build "$BUILD" --target wrecktown -j8 >/dev/null
for lang in en ru; do
  for res in 1280x720 1920x1080; do
    prefs="$OUT/prefs-garage-$lang-$res.sqlite3"
    rm -f "$prefs"*
    # The store first: the language, and money for the tour.
    l=0; [ $lang = ru ] && l=1
    echo "[{\"pref\": \"cLanguage\", \"int\": $l}, {\"pref\": \"playerMoney\", \"int\": 250000}]" > "$OUT/garage-set.json"
    "$BUILD/app/wrecktown" --headless --scene S2 --prefs "$prefs" --script "$OUT/garage-set.json" >/dev/null
    sed -e "s#OUT/#$OUT/#g" -e "s#LANG#$lang#g" -e "s#RES#$res#g" tools/screenshots/garage.json > "$OUT/garage.script.json"
    xvfb-run -a -s "-screen 0 ${res}x24" "$BUILD/app/wrecktown" --window "$res" --scene S2 --prefs "$prefs" \
      --script "$OUT/garage.script.json" 2>&1 | grep -v -e ALSA -e "AL lib" || true
  done
done
ls -1 "$OUT"/garage_*.png
