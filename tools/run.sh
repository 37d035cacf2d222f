#!/usr/bin/env bash
# The main job: builds what the panel needs (the three modules and their
# artwork, the gauge host, the flight dynamics relay; no tests, no Windows
# cross-build), then flies the panel in the browser: starts
# `gaugehost serve` on 127.0.0.1 and prints the address to open.
# PORT=N picks the port (default 8180); extra arguments go to serve (for
# instance --demo, --scenario scenarios/engine_start.txt). Ctrl-C stops it.
# The headless job (gauges listed, probed and drawn) is tools/render-demo.sh;
# everything, with every test, is tools/test.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/deps.sh --panel
# A build folder the test command made already keeps its settings.
if [ ! -f build/linux/CMakeCache.txt ]; then
  cmake -S . -B build/linux -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVANE_TESTS=OFF -DORVANE_WIN32=OFF >/dev/null
fi
cmake --build build/linux -j"$(nproc)" --target gaugehost fdm_relay art
echo
exec build/linux/bin/gaugehost serve --port "${PORT:-8180}" "$@"
