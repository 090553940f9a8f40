#!/usr/bin/env bash
# Builds the benchmarks (preset bench), runs them and prints the tables.
#
#   bench/run.sh                 everything (~8 min)
#   bench/run.sh --quick         the exact paths (forward and inverse) and their floors only, on one
#                                core (taskset), 7 repetitions (~3 min)
#   bench/run.sh --instructions  instructions per point of the exact paths and
#                                their floors, counted by valgrind (~3 min)
#
#   bench/run.sh --docs          everything, and its tables into docs/performance-figures.md
#
# Other arguments go to the benchmark, e.g. --benchmark_filter=zone:9/ or
# --benchmark_repetitions=5. The JSON stays in build/bench/results.json.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/lib.sh
need_packages $BUILD_PACKAGES $BENCH_PACKAGES

mode=all
if [[ ${1-} == --quick || ${1-} == --instructions ]]; then
    mode=${1#--}
    shift
fi
docs=""
if [[ ${1-} == --docs ]]; then
    [[ $mode == all ]] || { echo "$0: --docs goes with a full run only" >&2; exit 2; }
    docs=yes
    shift
fi

cmake --preset bench >/dev/null
cmake --build --preset bench -j4 >/dev/null
bench=build/bench/bench/gexo_bench
exact_and_floors="gexo_one_call exact_one_pass floor floor_guard floor_dep floor_dep_guard"
inverse_and_floors="inv_exact_batch inv_exact_point inv_floor inv_floor_dep"

if [[ $mode == instructions ]]; then
    # Deterministic: the instructions executed inside the counted passes
    # (zone 9, near the central meridian), whatever else runs on the machine.
    need_packages valgrind
    out=$(mktemp -d)
    for m in $exact_and_floors; do
        log=$(valgrind --tool=callgrind --callgrind-out-file="$out/$m" \
            --toggle-collect='*counted_passes*' "$bench" --count="$m" 2>&1)
        ir=$(sed -n 's/.*Collected : //p' <<<"$log")
        pts=$(sed -n 's/^points //p' <<<"$log")
        echo "$m $ir $pts"
    done | awk '{ n[$1] = $2 / $3; printf "%-18s %7.1f instructions per point\n", $1, n[$1] }
        END { printf "one gexo call / floor in the guard %.3f, / dependent floor in the guard %.3f\n",
                     n["gexo_one_call"] / n["floor_guard"], n["gexo_one_call"] / n["floor_dep_guard"]
              printf "one-pass forward / floor %.3f, / dependent floor %.3f\n",
                     n["exact_one_pass"] / n["floor"], n["exact_one_pass"] / n["floor_dep"] }'
    rm -r "$out"
    exit 0
fi

out=build/bench/results.json
# Repetitions interleaved at random, so that a slow spell of a shared machine
# does not fall on one method; the medians go into the tables.
if [[ $mode == quick ]]; then
    # One core, the last: the process never moves, and the other helpers'
    # builds usually start on the first cores.
    filter="^($(tr ' ' '|' <<<"$exact_and_floors $inverse_and_floors"))/"
    taskset -c "$(($(nproc) - 1))" "$bench" \
        --benchmark_filter="$filter" \
        --benchmark_repetitions=7 \
        --benchmark_enable_random_interleaving=true \
        --benchmark_min_time=0.2 \
        --benchmark_out_format=json --benchmark_out="$out" \
        "$@" >/dev/null
else
    "$bench" \
        --benchmark_repetitions=3 \
        --benchmark_enable_random_interleaving=true \
        --benchmark_min_time=0.3 \
        --benchmark_out_format=json --benchmark_out="$out" \
        "$@" >/dev/null
fi
python3 bench/report.py "$out"
echo
echo "the same with the fastest of the repetitions (noise on a shared machine only adds):"
python3 bench/report.py "$out" --min | sed -n '/^ratios per column/,/^$/p'
if [[ -n $docs ]]; then
    python3 bench/report.py "$out" --markdown |
        python3 bench/figures.py bench/run.sh --command "bench/run.sh --docs${*:+ $*}"
fi
