#!/usr/bin/env bash
# Builds the benchmarks (preset bench), runs them and prints the tables.
# Arguments go to the benchmark, e.g. --benchmark_filter=zone:9/ or
# --benchmark_repetitions=5. The JSON stays in build/bench/results.json.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/lib.sh
need_packages $BUILD_PACKAGES $BENCH_PACKAGES

cmake --preset bench >/dev/null
cmake --build --preset bench -j4 >/dev/null

out=build/bench/results.json
# Repetitions interleaved at random, so that a slow spell of a shared machine
# does not fall on one method; the medians go into the tables.
build/bench/bench/gexo_bench \
    --benchmark_repetitions=3 \
    --benchmark_enable_random_interleaving=true \
    --benchmark_min_time=0.3 \
    --benchmark_out_format=json --benchmark_out="$out" \
    "$@" >/dev/null
python3 bench/report.py "$out"
echo
echo "the same with the fastest of the repetitions (noise on a shared machine only adds):"
python3 bench/report.py "$out" --min | sed -n '/^ratios per column/,/^$/p'
