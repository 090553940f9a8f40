#!/usr/bin/env bash
# Converts one file of decimal-degree positions (latitude longitude per line,
# all in zone IX) with PROJ's cs2cs and with the gexo command, 4 decimals out,
# and reports wall time, lines per second and peak resident memory.
#
#   bench/cli.sh [LINES]          default 10000000; the file is made once and kept
#   GEXO="path/to/gexo" GEXO_ARGS="forward -z 9 -d 1" THREADS="1 2 8" bench/cli.sh
#   SKIP_CS2CS=1 bench/cli.sh 100000000   the constant-memory check on a larger file
#
# The gexo command line below is the expected interface of the command; set
# GEXO_ARGS and GEXO_THREADS_OPT to what the command takes.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/lib.sh
need_packages $BENCH_PACKAGES

lines=${1:-10000000}
dir=build/bench/cli
mkdir -p "$dir"
file=$dir/points-$lines.txt
GEXO=${GEXO:-build/bench/tools/gexo}
GEXO_ARGS=${GEXO_ARGS:-forward -z 9 -d 1 --decimals 4}
GEXO_THREADS_OPT=${GEXO_THREADS_OPT:---threads}
THREADS=${THREADS:-1 2 $(nproc)}

if [ ! -s "$file" ]; then
    echo "making $file"
    awk -v n="$lines" 'BEGIN { srand(9); for (i = 0; i < n; i++)
        printf "%.9f %.9f\n", 35.0 + 2.0 * rand(), 138.8333333 + 2.0 * rand() }' >"$file"
fi

# run NAME COMMAND...: one timed run, the output discarded.
run() {
    local name=$1
    shift
    local log=$dir/time.log
    /usr/bin/time -v "$@" <"$file" >/dev/null 2>"$log" || {
        echo "$name failed:"
        tail -5 "$log"
        return 0
    }
    local wall rss
    wall=$(awk -F': ' '/Elapsed \(wall clock\)/ { n = split($2, t, ":"); s = 0;
        for (i = 1; i <= n; i++) s = s * 60 + t[i]; print s }' "$log")
    rss=$(awk -F': ' '/Maximum resident set size/ { printf "%.1f", $2 / 1024 }' "$log")
    printf '%-34s %10.2f s %14.0f lines/s %10s MiB\n' "$name" "$wall" \
        "$(awk -v n="$lines" -v s="$wall" 'BEGIN { print n / s }')" "$rss"
}

echo "$lines lines, zone IX, GRS80 (JGD2011), 4 decimals out"
if [ -z "${SKIP_CS2CS:-}" ]; then
    # EPSG:6668 is JGD2011 latitude/longitude, EPSG:6677 its zone IX (X north, Y east).
    run "cs2cs EPSG:6668 EPSG:6677" cs2cs -f %.4f EPSG:6668 EPSG:6677
fi
if [ -x "$GEXO" ]; then
    for t in $THREADS; do
        # shellcheck disable=SC2086
        run "gexo ($t thread(s))" "$GEXO" $GEXO_ARGS $GEXO_THREADS_OPT "$t"
    done
else
    echo "no gexo command at $GEXO (build the bench preset with the command in tools/)"
fi
