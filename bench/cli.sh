#!/usr/bin/env bash
# Converts one file of decimal-degree positions (latitude longitude per line,
# all in zone IX) with PROJ's cs2cs and with the gexo command, 4 decimals out,
# and reports wall time, lines per second, peak resident memory and the
# speed-up over cs2cs, for the exact projection (the default) and --fast, on
# 1, 2 and all cores.
#
#   bench/cli.sh [LINES]          default 10000000; the file is made once and kept
#   DIRECTION=inverse bench/cli.sh
#                                 the inverse: X Y in metres (4 decimals) in, latitude
#                                 and longitude with 9 decimals out, against
#                                 cs2cs EPSG:6677 EPSG:6668 (the same as cs2cs -I
#                                 EPSG:6668 EPSG:6677)
#   GEXO="path/to/gexo" GEXO_ARGS="forward -z 9 -d 1" THREADS="1 2 8" bench/cli.sh
#   SKIP_CS2CS=1 bench/cli.sh     gexo alone
#   MEMORY=1 bench/cli.sh         also peak memory on a file ten times as long,
#                                 made in ${TMPDIR:-/tmp} and deleted afterwards
#   DOCS=1 bench/cli.sh           and the tables into docs/performance-figures.md
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/lib.sh
need_packages $BUILD_PACKAGES $BENCH_PACKAGES

lines=${1:-10000000}
dir=build/bench/cli
mkdir -p "$dir"
DIRECTION=${DIRECTION:-forward}
case $DIRECTION in
forward)
    file=$dir/points-$lines.txt
    GEXO_ARGS=${GEXO_ARGS:-forward -z 9 -d 1 --decimals 4 --only-results}
    # EPSG:6668 is JGD2011 latitude/longitude, EPSG:6677 its zone IX (X north, Y east).
    CS2CS_ARGS="-f %.4f EPSG:6668 EPSG:6677"
    what="4 decimals out"
    ;;
inverse)
    file=$dir/points-xy-$lines.txt
    GEXO_ARGS=${GEXO_ARGS:-inverse -z 9 -d 1 --decimals 4 --only-results}
    CS2CS_ARGS="-f %.9f EPSG:6677 EPSG:6668"
    what="X Y in metres in, 9 decimals of degrees out"
    ;;
*)
    echo "DIRECTION must be forward or inverse" >&2
    exit 2
    ;;
esac
GEXO=${GEXO:-build/bench/bin/gexo}
GEXO_THREADS_OPT=${GEXO_THREADS_OPT:---threads}
THREADS=${THREADS:-1 2 $(nproc)}

if [ ! -x "$GEXO" ] && [ "$GEXO" = build/bench/bin/gexo ]; then
    cmake --preset bench >/dev/null
    cmake --build --preset bench --target gexo_cli -j "$(nproc)" >/dev/null
fi
if [ ! -s "$file" ]; then
    echo "making $file"
    if [ "$DIRECTION" = forward ]; then
        awk -v n="$lines" 'BEGIN { srand(9); for (i = 0; i < n; i++)
            printf "%.9f %.9f\n", 35.0 + 2.0 * rand(), 138.8333333 + 2.0 * rand() }' >"$file"
    else
        # About the same area: 35 to 37 N, 1 degree either side of the central meridian.
        awk -v n="$lines" 'BEGIN { srand(9); for (i = 0; i < n; i++)
            printf "%.4f %.4f\n", -111000.0 + 222000.0 * rand(), -90000.0 + 180000.0 * rand() }' \
            >"$file"
    fi
fi

# run NAME INPUT LINES COMMAND...: one timed run, the output discarded; sets
# $wall (seconds) and $rss (MiB) and prints a row of the table.
base=""
run() {
    local name=$1 input=$2 n=$3
    shift 3
    local log=$dir/time.log
    /usr/bin/time -v "$@" <"$input" >/dev/null 2>"$log" || {
        echo "$name failed:"
        tail -5 "$log"
        wall=0 rss=0
        return 0
    }
    wall=$(awk -F': ' '/Elapsed \(wall clock\)/ { n = split($2, t, ":"); s = 0;
        for (i = 1; i <= n; i++) s = s * 60 + t[i]; print s }' "$log")
    rss=$(awk -F': ' '/Maximum resident set size/ { printf "%.1f", $2 / 1024 }' "$log")
    local ratio=""
    [ -n "$base" ] && ratio=$(awk -v b="$base" -v s="$wall" 'BEGIN { printf "%.1fx", b / s }')
    printf '| %-40s | %8.2f s | %12.0f | %7.1f ns | %7s MiB | %7s |\n' "$name" "$wall" \
        "$(awk -v n="$n" -v s="$wall" 'BEGIN { print n / s }')" \
        "$(awk -v n="$n" -v s="$wall" 'BEGIN { print s / n * 1e9 }')" "$rss" "$ratio"
}

# The tables, on standard output (DOCS=1: into docs/performance-figures.md too).
tables() {
    echo "$DIRECTION: $lines lines, zone IX, GRS80 (JGD2011), $what ($(nproc) cores)"
    echo "| program | time | lines/s | per line | peak RSS | vs cs2cs |"
    echo "|---|---|---|---|---|---|"
    if [ -z "${SKIP_CS2CS:-}" ]; then
        # shellcheck disable=SC2086
        run "cs2cs $CS2CS_ARGS" "$file" "$lines" cs2cs $CS2CS_ARGS
        base=$wall
    fi
    for fast in "" --fast; do
        for t in $THREADS; do
            # shellcheck disable=SC2086
            run "gexo ${fast:-(exact)} $GEXO_THREADS_OPT $t" "$file" "$lines" \
                "$GEXO" $GEXO_ARGS $fast $GEXO_THREADS_OPT "$t"
        done
    done

    if [ -n "${MEMORY:-}" ]; then
        # The same conversions on ten copies of the file: peak memory must not grow.
        tmp=${TMPDIR:-/tmp}
        need=$((11 * $(stat -c %s "$file") / 1024))
        avail=$(df -Pk "$tmp" | awk 'NR == 2 { print $4 }')
        if [ "$avail" -lt "$need" ]; then
            echo "not enough room in $tmp for the long file ($need KiB needed)"
            exit 1
        fi
        big=$tmp/gexo-cli-bench-$((10 * lines)).txt
        trap 'rm -f "$big"' EXIT
        for _ in 1 2 3 4 5 6 7 8 9 10; do cat "$file"; done >"$big"
        base=""
        echo
        echo "peak memory: $lines lines, then $((10 * lines)) lines"
        echo "| program | time | lines/s | per line | peak RSS | |"
        echo "|---|---|---|---|---|---|"
        for fast in "" --fast; do
            for t in 1 $(nproc); do
                # shellcheck disable=SC2086
                run "gexo ${fast:-(exact)} $GEXO_THREADS_OPT $t, $lines lines" "$file" "$lines" \
                    "$GEXO" $GEXO_ARGS $fast $GEXO_THREADS_OPT "$t"
                # shellcheck disable=SC2086
                run "gexo ${fast:-(exact)} $GEXO_THREADS_OPT $t, $((10 * lines)) lines" "$big" \
                    "$((10 * lines))" "$GEXO" $GEXO_ARGS $fast $GEXO_THREADS_OPT "$t"
            done
        done
        rm -f "$big"
    fi
}
if [ -n "${DOCS:-}" ]; then
    tables | tee "$dir/figures-$DIRECTION.md"
    name="bench/cli.sh ($DIRECTION)"
    [ -n "${MEMORY:-}" ] && name="$name, memory"
    python3 bench/figures.py "$name" --command "DOCS=1 ${MEMORY:+MEMORY=1 }DIRECTION=$DIRECTION bench/cli.sh $lines" \
        <"$dir/figures-$DIRECTION.md"
else
    tables
fi
