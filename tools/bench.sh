#!/usr/bin/env bash
# The renderer benchmark (bench/render_bench.cpp): builds it, checks that
# ours and the peers draw the same pictures, and times every case three
# times in random order; the table at the end gives ours against each peer
# from the medians. Every repetition is kept in build/linux/bench.json.
# Arguments go to the benchmark (e.g. --benchmark_filter=Ours, --check).
# The machine may be shared: the load before and after says how far to
# trust a run.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/deps.sh --panel libbenchmark-dev libpixman-1-dev libgtest-dev libgmock-dev
# A build folder made before keeps its settings; the benchmark needs the tests' option.
if [ ! -f build/linux/CMakeCache.txt ]; then
  cmake -S . -B build/linux -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVANE_TESTS=ON -DORVANE_WIN32=OFF >/dev/null
else
  cmake -S . -B build/linux -DORVANE_TESTS=ON >/dev/null
fi
cmake --build build/linux -j2 --target orvane_bench >/dev/null
echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
build/linux/bin/orvane_bench --benchmark_repetitions=3 --benchmark_enable_random_interleaving=true \
  --benchmark_out=build/linux/bench.json --benchmark_out_format=json "$@"
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
