#!/usr/bin/env bash
# Measured run of `serve --watch`: in a temporary copy of the project with
# the electric module built (RelWithDebInfo, as tools/run.sh builds), the
# gear warning light's source is saved 10 times (by rename, as editors do),
# each save changing the lamp's throttle threshold, and the time from the
# save to the rebuilt module running in the served panel (the state's
# reload count) is taken; prints each and the median. Uses the gaugehost of
# build/linux (build it first) and serves on 127.0.0.2.
# With --bitmaps, the module's bitmaps are saved instead (painted anew in
# the gauges folder, every pixel inverted, and back): no build, the time
# from the save to the new bitmaps in the panel.
#   bash bench/hot_reload.sh [--bitmaps] [SAVES]
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
mode=source
if [ "${1:-}" = --bitmaps ]; then mode=bitmaps; shift; fi
saves=${1:-10}
host=$root/build/linux/bin/gaugehost
[ -x "$host" ] || { echo "no $host: build the gauge host first" >&2; exit 2; }
copy=$(mktemp -d /tmp/orvane_hot_bench.XXXXXX)
server=
cleanup() {
  [ -n "$server" ] && kill "$server" 2>/dev/null && wait "$server" 2>/dev/null
  rm -rf "$copy"
}
trap cleanup EXIT
for entry in *; do
  case $entry in build|docs|tests) continue ;; esac
  cp -r "$entry" "$copy/"
done
cmake -S "$copy" -B "$copy/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVANE_TESTS=OFF -DORVANE_WIN32=OFF >/dev/null
cmake --build "$copy/build" --target Orvane_electric -j"$(nproc)" >/dev/null
cp -r build/linux/gauges/Orvane_electric "$copy/build/gauges/"
printf '[Window00]\ntitle=Main\nident=0\nposition=0,0\nsize=100,100\ngauge00=Orvane_electric!Gear_warning_light, 20, 20\n' \
  > "$copy/one_lamp.cfg"

port=$((20000 + RANDOM % 20000))
"$host" serve --watch --gauges "$copy/build/gauges" --panel "$copy/one_lamp.cfg" --listen 127.0.0.2 \
  --port "$port" --paused --fdm builtin > "$copy/serve.log" 2>&1 &
server=$!
reloads() {
  curl -s "http://127.0.0.2:$port/api/state" | python3 -c 'import json,sys; print(json.load(sys.stdin)["reload"]["reloads"])'
}
for _ in $(seq 50); do reloads >/dev/null 2>&1 && break; sleep 0.1; done

gauge=$copy/electric/gear_warning_light.cpp
bitmaps=$copy/build/gauges/Orvane_electric
# Each bitmap of the module with its pixels inverted, beside the original.
if [ $mode = bitmaps ]; then
  python3 - "$bitmaps" <<'PY'
import os, sys
folder = sys.argv[1]
for name in os.listdir(folder):
    if not name.endswith('.bmp'):
        continue
    data = bytearray(open(os.path.join(folder, name), 'rb').read())
    start = int.from_bytes(data[10:14], 'little')
    data[start:] = bytes(255 - b for b in data[start:])
    open(os.path.join(folder, '.' + name + '.other'), 'wb').write(data)
PY
fi
save() {
  local i=$1
  if [ $mode = bitmaps ]; then
    # Swapped by rename, as a paint program saves: inverted and back.
    for f in "$bitmaps"/*.bmp; do
      cp "$bitmaps/.$(basename "$f").other" "$f.new"
      cp "$f" "$bitmaps/.$(basename "$f").other"
    done
    start=$(date +%s%N)
    for f in "$bitmaps"/*.bmp; do mv "$f.new" "$f"; done
  else
    if [ $((i % 2)) = 1 ]; then from=33 to=10; else from=10 to=33; fi
    sed "s/THROTTLE_WARNING_PERCENT = $from/THROTTLE_WARNING_PERCENT = $to/" "$gauge" > "$gauge.new"
    start=$(date +%s%N)
    mv "$gauge.new" "$gauge"
  fi
}
times=()
for i in $(seq "$saves"); do
  before=$(reloads)
  save "$i"
  until [ "$(reloads)" != "$before" ]; do sleep 0.02; done
  took_ms=$((($(date +%s%N) - start) / 1000000))
  times+=("$took_ms")
  printf 'save %2d: %d ms\n' "$i" "$took_ms"
  sleep 1  # the watcher settles before the next save
done
printf '%s\n' "${times[@]}" | sort -n | awk '{ t[NR] = $1 } END {
  m = NR % 2 ? t[(NR + 1) / 2] : (t[NR / 2] + t[NR / 2 + 1]) / 2
  printf "median of %d saves, save to the new pictures in the panel: %d ms\n", NR, m }'
