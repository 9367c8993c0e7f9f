#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test headless:
# unit tests (CTest), a benchmark smoke run and a short run of each fuzz
# target. Exits non-zero on any failure.
#   FUZZ_SECONDS=N  seconds per fuzz target (default 15; 0 skips fuzzing)
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh
jobs=$(nproc)

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"

# The benchmarks must keep building and running; their figures are not judged here.
build/bench/tovanu_bench --benchmark_min_time=0.01 >/dev/null
QT_QPA_PLATFORM=offscreen build/bench/workspace/tovanu_workspace_bench \
    --benchmark_filter='CheckAndFill/1000/' --benchmark_min_time=0.01 >/dev/null
QT_QPA_PLATFORM=offscreen build/bench/batch/tovanu_batch_bench --benchmark_min_time=0.01 >/dev/null
QT_QPA_PLATFORM=offscreen build/bench/road/tovanu_road_bench --orders 20 --repetitions 1 >/dev/null
QT_QPA_PLATFORM=offscreen build/bench/batch/tovanu_auto_shipping_bench orders 10 >/dev/null
QT_QPA_PLATFORM=offscreen build/bench/batch/tovanu_auto_shipping_bench wait 1 >/dev/null

fuzz_seconds=${FUZZ_SECONDS:-15}
if ((fuzz_seconds > 0)); then
    CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DTOVANU_FUZZ=ON
    cmake --build build-fuzz -j "$jobs"
    scripts/fuzz.sh build-fuzz "$fuzz_seconds"
fi
echo "all tests passed"
