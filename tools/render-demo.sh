#!/usr/bin/env bash
# The headless job: builds everything, shows the gauges the modules offer,
# probes the airspeed indicator and flies the demo flight on the shipped panel
# (panels/orvane.cfg), the pilot working the switches by mouse clicks
# (scenarios/demo_flight.txt), into an animated GIF and a still at 100 s
# (build/linux/demo-frames/). Full-size frames are left out: add --frames to
# the run line for them.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/build.sh
host=build/linux/bin/gaugehost
echo
echo "Windows deliverables: $(ls build/win32/gauges/*.gau | tr '\n' ' ')"
echo
"$host" list
echo
"$host" probe Orvane Airspeed --token 61=100 --token 64=10240 --hover 100,60 --hover 190,150
echo
out=build/linux/demo-frames
"$host" run --panel panels/orvane.cfg --scenario scenarios/demo_flight.txt --fps 4 --out "$out"
"$host" render --panel panels/orvane.cfg --scenario scenarios/demo_flight.txt --time 100 --out "$out/cruise.png"
echo
echo "Animated picture: $out/panel.gif"
echo "Still at 100 s:   $out/cruise.png"
