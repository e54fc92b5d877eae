#!/usr/bin/env bash
# Sets up, builds and runs every test: the normal build with the whole CTest
# suite, then the fuzz replays under AddressSanitizer + UndefinedBehaviorSanitizer
# and the concurrency tests under ThreadSanitizer.
# VANTOLI_QUICK=1 skips the two sanitizer builds.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup-deps.sh
jobs=$(nproc)
# Let the compiler cache serve every clone and work tree of this repository.
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j"$jobs"
ctest --test-dir build -j"$jobs" --output-on-failure --timeout 300

[ "${VANTOLI_QUICK:-0}" = 1 ] && exit 0

cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVANTOLI_SANITIZE=address -DVANTOLI_BUILD_BENCH=OFF >/dev/null
cmake --build build-asan -j"$jobs" --target vantoli_fuzz_targets
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-asan -j"$jobs" -L fuzz --output-on-failure --timeout 600

cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVANTOLI_SANITIZE=thread -DVANTOLI_BUILD_BENCH=OFF >/dev/null
cmake --build build-tsan -j"$jobs" --target vantoli_tsan_tests
# TSan's shadow memory needs the address layout that ASLR with many random
# bits breaks on some kernels; setarch -R runs the tests without it.
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$PWD/tests/tsan.supp" \
  setarch "$(uname -m)" -R ctest --test-dir build-tsan -j"$jobs" -L tsan --output-on-failure --timeout 600
