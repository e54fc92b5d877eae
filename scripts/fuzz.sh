#!/usr/bin/env bash
# A clang fuzzing campaign of every fuzz target (or of those named), one after
# another, each seeded with a copy of its corpus. Crash files go to
# build-fuzz/crashes/; a summary line per target goes to stdout.
#   scripts/fuzz.sh [-t seconds] [target ...]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=240
if [ "${1:-}" = -t ]; then seconds=$2; shift 2; fi
if [ ! -d build-fuzz ]; then
  CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DVANTOLI_FUZZ=ON \
    -DVANTOLI_SANITIZE=address -DVANTOLI_BUILD_TESTS=ON -DVANTOLI_BUILD_BENCH=OFF \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g" >/dev/null
fi
cmake --build build-fuzz --target vantoli_fuzz_targets
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for d in tests/fuzz/corpus/*/; do targets+=("$(basename "$d")"); done
fi
mkdir -p build-fuzz/crashes
status=0
for t in "${targets[@]}"; do
  [ -x "build-fuzz/bin/$t" ] || { echo "$t: not built"; status=1; continue; }
  rm -rf "build-fuzz/work/$t"; mkdir -p "build-fuzz/work/$t"
  cp tests/fuzz/corpus/"$t"/* "build-fuzz/work/$t/" 2>/dev/null || true
  log=build-fuzz/work/$t.log
  # ASan keeps every distinct allocation stack for ever; a recursive reader
  # nested a different way on each input makes new ones without end and the
  # campaign runs out of memory on its bookkeeping. Run a crash file again
  # without this to see where its memory was allocated and freed.
  if ASAN_OPTIONS="${ASAN_OPTIONS:-malloc_context_size=0}" "build-fuzz/bin/$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
       -artifact_prefix="build-fuzz/crashes/$t-" "build-fuzz/work/$t" >"$log" 2>&1; then
    echo "$t: no finding; $(grep -m1 -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$') runs, $(grep -o 'cov: [0-9]*' "$log" | tail -1)"
  else
    echo "$t: FINDING, see $log and build-fuzz/crashes/"; status=1
  fi
done
exit $status
