#!/bin/bash
# Builds the fuzz targets (fuzz/targets lists them) with clang and libFuzzer
# in build-fuzz and runs each for a bounded time (default 60 s each, JOBS
# of them at a time, by default as many as there are processors). Fails when any
# target finds a crash, a time-out, a leak or a broken property; what it
# found is kept in build-fuzz/artifacts/<target>/.
#   tools/fuzz.sh [seconds]
set -uo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-${FUZZ_SECONDS:-60}}
build=${FUZZ_BUILD:-build-fuzz}
jobs=${JOBS:-$(nproc)}
mapfile -t targets < <(grep -o '^[a-z_]*' fuzz/targets)

cmake -S . -B "$build" -DCMAKE_CXX_COMPILER=clang++-14 -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTARNIVELLO_FUZZ=ON -DTARNIVELLO_TESTS=OFF >/dev/null || exit 1
cmake --build "$build" -j "$jobs" --target "${targets[@]}" >"$build/fuzz-build.log" 2>&1 || {
  cat "$build/fuzz-build.log"
  exit 1
}

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:${ASAN_OPTIONS:-}
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1:${UBSAN_OPTIONS:-}

declare -A pids
running=0
for target in "${targets[@]}"; do
  if [ "$running" -ge "$jobs" ]; then
    wait -n
    running=$((running - 1))
  fi
  seeds=$PWD/fuzz/corpus/$target     # absolute: a target may change its directory
  work=$PWD/$build/corpus/$target          # grows as the run goes; the seeds stay as committed
  artifacts=$PWD/$build/artifacts/$target/
  rm -rf "$artifacts"
  mkdir -p "$work" "$artifacts"
  "$build/fuzz/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -detect_leaks=1 -print_final_stats=1 -artifact_prefix="$artifacts" \
    "$work" "$seeds" >"$build/$target.log" 2>&1 &
  pids[$target]=$!
  running=$((running + 1))
done

passed=0
failed=0
for target in "${targets[@]}"; do
  if wait "${pids[$target]}"; then
    passed=$((passed + 1))
    echo "fuzz $target: ok ($(grep -m1 -o 'stat::number_of_executed_units: *[0-9]*' \
      "$build/$target.log" | grep -o '[0-9]*$') runs)"
  else
    failed=$((failed + 1))
    echo "fuzz $target: FAILED; log $build/$target.log, input in $build/artifacts/$target/"
    tail -n 40 "$build/$target.log"
  fi
done
echo "fuzz: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
