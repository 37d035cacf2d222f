#!/usr/bin/env bash
# Makes the README's pictures in docs/ with what the README's main command
# (tools/run.sh) runs: the gauge host with its default flight model (JSBSim
# where it runs), the shipped panel, the page in Debian's Chromium.
#
#   docs/panel.png          the main panel 60 s into the demo flight (gaugehost run)
#   docs/first_flight.png   the pilot view after an engine start by clicks (the
#                           browser test first-flight at 1366x768)
#   docs/contact_sheet.png  every gauge at sample values (orvane_art)
#   docs/pairing.png        the Devices panel pairing a tablet (the browser
#                           test pairing, serve --listen)
#
# With --check, makes them in a scratch folder and compares them with docs/
# instead: a picture whose pixels differ beyond what a run's timing moves
# (needles a few degrees apart) is stale, and the check fails naming it.
# tools/test.sh runs the check (ctest: docs_pictures), so a change to the
# page, the panel or the artwork comes with its pictures.
#
#   bash tools/docs-pictures.sh [--check] [--build DIR]    (default build/linux)
set -euo pipefail
cd "$(dirname "$0")/.."
check=0
build=build/linux
while [ $# -gt 0 ]; do
  case "$1" in
    --check) check=1 ;;
    --build) build=${2:?--build needs a folder}; shift ;;
    *) echo "usage: bash tools/docs-pictures.sh [--check] [--build DIR]" >&2; exit 2 ;;
  esac
  shift
done
for program in node compare identify; do
  command -v "$program" >/dev/null || { echo "missing: $program (bash tools/test.sh sets it up)" >&2; exit 1; }
done
if [ ! -x "$build/bin/gaugehost" ] || [ ! -x "$build/bin/orvane_art" ]; then
  echo "no gaugehost or orvane_art in $build/bin: build first (bash tools/build.sh)" >&2
  exit 1
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
made=$work/made
mkdir -p "$made"

# The main panel, 60 s into the demo flight, as `run` draws it with the
# default flight model.
"$build/bin/gaugehost" run --panel panels/orvane.cfg --seconds 60 --fps 1 --frames --gif-width 0 \
  --out "$work/run" | grep -i "flies the aircraft" || true
frames=("$work"/run/frame_*.png)
cp "${frames[-1]}" "$made/panel.png"

# The pilot view of the first flight: the browser test's own screenshot,
# under the main command's flight model.
node tests/web/run.mjs --gaugehost "$build/bin/gaugehost" --out "$work/web" --only first-flight >"$work/web.log" 2>&1 ||
  { cat "$work/web.log"; echo "the browser test first-flight failed" >&2; exit 1; }
cp "$work/web/first-flight-02-engine-running.png" "$made/first_flight.png"
node tests/web/run.mjs --gaugehost "$build/bin/gaugehost" --out "$work/web" --only pairing >"$work/web.log" 2>&1 ||
  { cat "$work/web.log"; echo "the browser test pairing failed" >&2; exit 1; }
cp "$work/web/pairing-devices.png" "$made/pairing.png"

# The contact sheet, from a copy of the modules so that the build's own
# bitmaps stay as the build drew them.
mkdir -p "$work/art"
for module in Orvane Orvane_engine Orvane_electric; do cp "$build/gauges/$module.so" "$work/art/"; done
"$build/bin/orvane_art" --gauges "$work/art" --contact-sheet "$made/contact_sheet.png" >/dev/null

if [ "$check" = 0 ]; then
  for picture in panel first_flight contact_sheet pairing; do
    cp "$made/$picture.png" "docs/$picture.png"
    echo "docs/$picture.png: $(identify -format '%wx%h' "docs/$picture.png")"
  done
  exit 0
fi

# Per picture, the share of pixels (in thousandths) that may differ by more
# than 12 % of full scale: none for the drawn contact sheet, next to none for
# the panel (JSBSim is stepped with the host: the same flight every time), a
# few needles' worth for the page, whose moment of the start a run's timing
# moves. The page's bar, which says what flies the aircraft, must match
# exactly, but for the frame rate and latency at its right end (the last 130
# of its 1366 pixels). The pairing panel's QR code, code and link are new
# each time: only the rest of it is held.
stale=()
differing() { compare -metric AE -fuzz 12% "$1" "$2" null: 2>&1 || true; }
for entry in panel:1 first_flight:20:1236x34+0+0 contact_sheet:0 pairing:150; do
  IFS=: read -r picture allowed region <<<"$entry"
  theirs=docs/$picture.png ours=$made/$picture.png
  if [ "$(identify -format '%wx%h' "$theirs")" != "$(identify -format '%wx%h' "$ours")" ]; then
    stale+=("$picture.png (another size)")
    continue
  fi
  pixels=$(identify -format '%[fx:w*h]' "$theirs")
  whole=$(differing "$theirs" "$ours")
  part=0
  [ -n "$region" ] && part=$(differing "${theirs}[$region]" "${ours}[$region]")
  echo "docs/$picture.png: $whole of $pixels pixels differ${region:+, $part in $region}"
  if ! awk -v d="$whole" -v p="$part" -v n="$pixels" -v a="$allowed" \
      'BEGIN { exit !(d + 0 == d && p + 0 == p && d * 1000 <= n * a && p == 0) }'; then
    cp "$ours" "$build/docs-$picture.png"
    stale+=("$picture.png (now: $build/docs-$picture.png)")
  fi
done
if [ ${#stale[@]} -gt 0 ]; then
  echo "stale pictures in docs/: ${stale[*]}; run: bash tools/docs-pictures.sh" >&2
  exit 1
fi
echo "the pictures in docs/ are current"
