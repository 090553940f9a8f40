#!/usr/bin/env bash
# The gexo command on the tables Japanese users have, against the plain case:
# a zone in every row (all zone IX, runs of 1000 rows per zone, every row a
# random zone) against -z 9 on the same rows, and a Shift_JIS (CP932) table
# with Japanese point names against the same table in UTF-8. Wall time of the
# best of REPEAT runs (default 5), output to /dev/null.
#
#   bench/cli_tables.sh [LINES]     default 1000000; the files are made once and kept
#   GEXO=path/to/gexo THREADS="1 8" bench/cli_tables.sh
#   DOCS=1 bench/cli_tables.sh      and the table into docs/performance-figures.md
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/lib.sh
need_packages $BUILD_PACKAGES $BENCH_PACKAGES

lines=${1:-1000000}
dir=build/bench/cli
mkdir -p "$dir"
GEXO=${GEXO:-build/bench/bin/gexo}
THREADS=${THREADS:-1 $(nproc)}
REPEAT=${REPEAT:-5}

if [ ! -x "$GEXO" ] && [ "$GEXO" = build/bench/bin/gexo ]; then
    cmake --preset bench >/dev/null
    cmake --build --preset bench --target gexo_cli -j "$(nproc)" >/dev/null
fi
if [ ! -s "$dir/zones-mixed-$lines.txt" ]; then
    echo "making the files in $dir"
    /usr/bin/python3 - "$dir" "$lines" <<'EOF'
import random, sys
d, n = sys.argv[1], int(sys.argv[2])
random.seed(5)
# Origins of the zones: latitude, central meridian in minutes.
lat0 = [33, 33, 36, 33, 36, 36, 36, 36, 36, 40, 44, 44, 44, 26, 26, 26, 26, 20, 26]
lon0 = [7770, 7860, 7930, 8010, 8060, 8160, 8230, 8310, 8390, 8450, 8415, 8535, 8655,
        8520, 7650, 7440, 7860, 8160, 9240]
def point(z):
    return (lat0[z - 1] + 0.6 + 0.5 * random.random(),
            lon0[z - 1] / 60 - 0.25 + 0.5 * random.random())
with open(f"{d}/zones-one-{n}.txt", "w") as one, open(f"{d}/zones-runs-{n}.txt", "w") as runs, \
     open(f"{d}/zones-mixed-{n}.txt", "w") as mixed:
    for i in range(n):
        one.write("%.9f %.9f 9\n" % point(9))
        z = i // 1000 % 19 + 1
        runs.write("%.9f %.9f %d\n" % (point(z) + (z,)))
        z = random.randint(1, 19)
        mixed.write("%.9f %.9f %d\n" % (point(z) + (z,)))
rows = ["点名,緯度,経度,系\r\n"]
for i in range(n):
    rows.append("基準点%d,%.9f,%.9f,9\r\n" % ((i,) + point(9)))
text = "".join(rows)
open(f"{d}/table-utf8-{n}.csv", "w", encoding="utf-8", newline="").write(text)
open(f"{d}/table-cp932-{n}.csv", "w", encoding="cp932", newline="").write(text)
EOF
fi

# best COMMAND...: the best wall time of $REPEAT runs, in seconds (bash's
# time, to the millisecond).
best() {
    local b="" t
    for _ in $(seq "$REPEAT"); do
        t=$( { TIMEFORMAT=%3R; time "$@" >/dev/null 2>&1; } 2>&1 )
        b=$(awk -v a="$b" -v t="$t" 'BEGIN { print (a == "" || t < a) ? t : a }')
    done
    echo "$b"
}

# The table, on standard output (DOCS=1: into docs/performance-figures.md too).
table() {
    echo "$lines lines, GRS80, 4 decimals out, best of $REPEAT ($(nproc) cores)"
    echo
    echo "| threads | input | options | time | ÷ -z 9 |"
    echo "|---|---|---|---|---|"
    for j in $THREADS; do
        base=$(best "$GEXO" forward -z 9 -r -j "$j" --columns 1,2 -i "$dir/zones-one-$lines.txt")
        printf '| %s | all zone IX | `-z 9 --columns 1,2` | %.3f s | 1 |\n' "$j" "$base"
        for input in one runs mixed; do
            t=$(best "$GEXO" forward --zone-column 3 -r -j "$j" -i "$dir/zones-$input-$lines.txt")
            printf '| %s | %s | `--zone-column 3` | %.3f s | %.2f |\n' "$j" \
                "$(case $input in one) echo "all zone IX" ;; runs) echo "runs of 1000 rows per zone" ;;
                    mixed) echo "a random zone per row" ;; esac)" "$t" \
                "$(awk -v a="$t" -v b="$base" 'BEGIN { print a / b }')"
        done
        fbase=$(best "$GEXO" forward -z 9 -r -j "$j" --fast --columns 1,2 -i "$dir/zones-one-$lines.txt")
        printf '| %s | all zone IX | `--fast -z 9 --columns 1,2` | %.3f s | 1 |\n' "$j" "$fbase"
        t=$(best "$GEXO" forward --fast --zone-column 3 -r -j "$j" -i "$dir/zones-mixed-$lines.txt")
        printf '| %s | a random zone per row | `--fast --zone-column 3` | %.3f s | %.2f |\n' "$j" "$t" \
            "$(awk -v a="$t" -v b="$fbase" 'BEGIN { print a / b }')"
        ubase=$(best "$GEXO" forward -j "$j" -i "$dir/table-utf8-$lines.csv")
        printf '| %s | table, UTF-8 | (zone column 系) | %.3f s | 1 |\n' "$j" "$ubase"
        t=$(best "$GEXO" forward -j "$j" -i "$dir/table-cp932-$lines.csv")
        printf '| %s | table, CP932 | (zone column 系) | %.3f s | %.2f |\n' "$j" "$t" \
            "$(awk -v a="$t" -v b="$ubase" 'BEGIN { print a / b }')"
    done
}
if [ -n "${DOCS:-}" ]; then
    table | tee "$dir/figures-tables.md"
    python3 bench/figures.py "bench/cli_tables.sh" --command "DOCS=1 bench/cli_tables.sh $lines" \
        <"$dir/figures-tables.md"
else
    table
fi
