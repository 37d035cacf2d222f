#!/usr/bin/env bash
# Builds everything and runs every test, in stages: the native build (with
# the Windows deliverables), the layout check, the unit and end-to-end tests,
# the page's own unit tests (node --test), the browser tests, the same tests built with AddressSanitizer and
# UndefinedBehaviorSanitizer, and the fuzz targets.
#
# The set-up comes first: it installs what is missing, then checks that every
# program the tests call is present (tools/prerequisites.txt) and stops at
# once if one is not. After it, a failing stage does not stop the others
# (only a stage that needs what failed is left out): one summary at the end
# gives each stage's result, and the command fails if any stage failed.
#
#   bash tools/test.sh [--stress]
#
# --stress adds the abuse that takes long (tests/stress: floods, slow
# clients, a request storm, a long step under JSBSim, huge files), whose
# figures it prints; it is left out otherwise.
set -uo pipefail
cd "$(dirname "$0")/.." || exit 1
stress=0
for argument in "$@"; do
  case "$argument" in
    --stress) stress=1 ;;
    *) echo "usage: bash tools/test.sh [--stress]" >&2; exit 2 ;;
  esac
done
logs=build/test-logs
mkdir -p "$logs"

# --- set-up -----------------------------------------------------------------
# Node.js may come from another package source that bundles npm (whose
# nodejs conflicts with Debian's npm): install them only when missing.
setup()
{
  local node_packages=()
  command -v node >/dev/null || node_packages+=(nodejs)
  command -v npm >/dev/null || node_packages+=(npm)
  bash tools/deps.sh chromium "${node_packages[@]}" || return 1
  # The browser tests run in Debian's Chromium through playwright-core from
  # tests/web/package-lock.json; no browser is downloaded.
  if [ ! -d tests/web/node_modules/playwright-core ]; then
    npm ci --prefix tests/web --no-audit --no-fund --loglevel=error || return 1
  fi
  bash tools/wine/setup.sh build/wine
}
if ! setup; then
  echo "tools/test.sh: the set-up failed (above); nothing was built or tested" >&2
  exit 1
fi
if ! bash tools/prerequisites.sh; then
  echo "tools/test.sh: install what is missing (above), then run this again; nothing was built or tested" >&2
  exit 1
fi

# --- stages -----------------------------------------------------------------
results=()
failed=0

# Runs stage NAME: the command's output goes to the terminal and to
# build/test-logs/NAME.log; its result (and the test names ctest reports as
# failed or skipped) goes into the summary.
stage()
{
  local name=$1
  shift
  local log="$logs/$name.log" start=$SECONDS status
  echo
  echo "=== $name"
  "$@" 2>&1 | tee "$log"
  status=${PIPESTATUS[0]}
  local took=$((SECONDS - start)) detail=""
  local not_passed
  not_passed=$(grep -E '^\s*[0-9]+ - .* \((Failed|Timeout|Subprocess aborted|SEGFAULT|Not Run|Skipped|Exception)\)' "$log" |
               sed -E 's/^\s*[0-9]+ - //' | head -n 20 | paste -sd ';' - | sed 's/;/; /g')
  [ -n "$not_passed" ] && detail=" ($not_passed)"
  if [ "$status" -eq 0 ]; then
    results+=("passed   $name, ${took} s$detail")
  else
    results+=("FAILED   $name, ${took} s, exit $status$detail: see $log")
    failed=1
  fi
  return "$status"
}

skip() { results+=("not run  $1: $2"); failed=1; }

build_ok=1
stage build bash tools/build.sh || build_ok=0
# Every C++ source laid out as .clang-format says (tools/format.sh --fix).
stage format bash tools/format.sh

if [ "$build_ok" = 1 ]; then
  stage tests ctest --test-dir build/linux --output-on-failure -j"$(nproc)" -LE stress -E '^(web_browser|docs_pictures)$'
  # The page's logic without a browser, then the page in Chromium, and the
  # README's pictures against what it shows now.
  stage page node --test tests/web/unit/
  stage browser ctest --test-dir build/linux --output-on-failure -R '^(web_browser|docs_pictures)$'
  # One at a time: their figures are the host's alone.
  [ "$stress" = 1 ] && stage stress ctest --test-dir build/linux --output-on-failure -V -L stress
else
  skip tests "the build failed"
  stage page node --test tests/web/unit/
  skip browser "the build failed"
fi

# The same tests once more with AddressSanitizer and UndefinedBehaviorSanitizer,
# which abort on the first fault: every double-to-integer conversion in modules
# and host must be defined, and no memory may be touched out of bounds or after
# it was freed. Only the areas whose code takes in host values or untrusted
# input: the host core, the modules, the model, panel, renderer and server.
sanitized()
{
  cmake -S . -B build/sanitize -DORVANE_SANITIZE=ON -DORVANE_WIN32=OFF -DCMAKE_BUILD_TYPE=Debug >/dev/null ||
    return 1
  local areas=() targets=(--target gaugehost) area module labels
  for area in core flight engine electric model panel render web dynamics; do
    ls tests/$area/*.cpp >/dev/null 2>&1 && areas+=("$area")
  done
  for area in "${areas[@]}"; do targets+=(--target "${area}_tests"); done
  cmake --build build/sanitize -j"$(nproc)" "${targets[@]}" || return 1
  # The sanitized modules use the bitmaps generated by the main build.
  for module in Orvane Orvane_engine Orvane_electric; do
    ln -sfn "$PWD/build/linux/gauges/$module" "build/sanitize/gauges/$module" || return 1
  done
  labels=$(IFS='|'; echo "${areas[*]}")
  ASAN_OPTIONS=abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir build/sanitize --output-on-failure -j"$(nproc)" -L "^($labels)\$"
}
if [ "$build_ok" = 1 ]; then
  stage sanitizers sanitized
else
  skip sanitizers "the build failed (the sanitized tests use its bitmaps)"
fi

# Every reader of untrusted input, fuzzed for a bounded time (20 s a target)
# under both sanitizers, after its committed corpus ran as regression inputs.
stage fuzzers bash tools/fuzz.sh

echo
echo "=== summary (logs in $logs/)"
printf '  %s\n' "${results[@]}"
if [ "$failed" -ne 0 ]; then
  echo "tools/test.sh: FAILED"
  exit 1
fi
echo "tools/test.sh: every stage passed"
