#!/usr/bin/env bash
# Fuzzes every reader of untrusted input (fuzz/*.cpp): builds the targets with
# clang's libFuzzer, AddressSanitizer and UndefinedBehaviorSanitizer in
# build/fuzz, runs each once over its corpus (fuzz/corpus/<target>/) as
# regression inputs, then fuzzes it for FUZZ_SECONDS (default 20). Any finding
# fails the run; the input that found it is kept in
# build/fuzz/findings/<target>/ (add it to the corpus once fixed).
#
# Under CI (CI=true) the fuzzing starts from a fixed seed (FUZZ_SEED, default
# 1 there), so that a run checks what the last local run with that seed
# checked and a finding does not depend on luck; locally the seed is random
# unless FUZZ_SEED names one.
#
#   bash tools/fuzz.sh [TARGET...]       default: every target
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/deps.sh clang libclang-rt-14-dev
seconds=${FUZZ_SECONDS:-20}
if [ "${CI:-}" = true ]; then seed=${FUZZ_SEED:-1}; else seed=${FUZZ_SEED:-0}; fi

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for f in fuzz/*.cpp; do targets+=("$(basename "$f" .cpp)"); done
fi

cmake -S . -B build/fuzz -DORVANE_FUZZ=ON -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
build_args=()
for t in "${targets[@]}"; do build_args+=(--target "fuzz_$t"); done
cmake --build build/fuzz -j"$(nproc)" "${build_args[@]}"

export ASAN_OPTIONS=abort_on_error=1:detect_leaks=1:allocator_may_return_null=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# Limits a finding must not cross: 10 s per input, 2 GB in all, 256 MB at once.
limits=(-timeout=10 -rss_limit_mb=2048 -malloc_limit_mb=256)

# More seeds, not copied into the corpus: the shipped files of each kind
# (panels, scenarios, conformance cases) and what the build made (the
# deliverables and the artwork's bitmaps). They run as regression inputs
# too.
extra_seeds()
{
  case "$1" in
    pe) ls build/win32/gauges/*.gau 2>/dev/null || true ;;
    bmp) ls build/linux/gauges/Orvane_electric/*.bmp 2>/dev/null | head -n 8 || true ;;
    panel_file) ls panels/*.cfg ;;
    scenario_file) ls scenarios/*.txt ;;
    conformance) ls conformance/*.txt ;;
  esac
}

failed=()
for t in "${targets[@]}"; do
  program=build/fuzz/bin/fuzz_$t
  corpus=fuzz/corpus/$t
  work=build/fuzz/work/$t
  findings=build/fuzz/findings/$t
  rm -rf "$work" "$findings"
  mkdir -p "$work" "$findings"
  for file in $(extra_seeds "$t"); do cp "$file" "$work/"; done
  echo "fuzz $t: corpus as regression inputs, then ${seconds} s of fuzzing (seed ${seed}, 0: random)"
  if ! "$program" "${limits[@]}" -artifact_prefix="$findings/" -runs=0 "$corpus" "$work" >"$findings/regression.log" 2>&1; then
    tail -n 40 "$findings/regression.log"
    failed+=("$t (corpus)")
    continue
  fi
  if ! "$program" "${limits[@]}" -artifact_prefix="$findings/" -max_total_time="$seconds" -seed="$seed" -print_final_stats=1 \
      "$work" "$corpus" >"$findings/fuzz.log" 2>&1; then
    tail -n 60 "$findings/fuzz.log"
    failed+=("$t")
    continue
  fi
  grep -E "^stat::number_of_executed_units|^stat::new_units_added" "$findings/fuzz.log" | tr '\n' ' '
  echo
done

if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzzing found faults in: ${failed[*]} (inputs in build/fuzz/findings/)"
  exit 1
fi
echo "fuzzing: ${#targets[@]} targets, no findings"
