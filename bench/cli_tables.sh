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
    /usr/bin/python3 - "$dir" "$lines" "$GEXO" <<'EOF'
import random, subprocess, sys
d, n, gexo = sys.argv[1], int(sys.argv[2]), sys.argv[3]
random.seed(5)
# The points, 67 to 122 km north of a zone's origin and within 22 km of its
# central meridian, placed by the command itself (its zone table) from X, Y.
def inverse(xy, check=True):
    return subprocess.run([gexo, "inverse", "--zone-column", "3", "-r"], input=xy.encode(),
                          stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                          check=check).stdout.decode().split("\n")
def places(zones):
    out = inverse("".join("%.3f %.3f %d\n" % (66600 + 55500 * random.random(),
                                               -22000 + 44000 * random.random(), z)
                          for z in zones))
    return [tuple(line.split()) for line in out[:len(zones)]]
# The zones: the numbers the command takes.
known = [z for z, line in enumerate(inverse("".join("0 0 %d\n" % z for z in range(100)),
                                            check=False)) if line and "nan" not in line]
first, last = known[0], known[-1]
with open(f"{d}/zones-one-{n}.txt", "w") as f:
    f.writelines("%s %s 9\n" % p for p in places([9] * n))
for name, zones in (("runs", [first + i // 1000 % (last - first + 1) for i in range(n)]),
                    ("mixed", [random.randint(first, last) for _ in range(n)])):
    with open(f"{d}/zones-{name}-{n}.txt", "w") as f:
        f.writelines("%s %s %d\n" % (p + (z,)) for p, z in zip(places(zones), zones))
rows = ["点名,緯度,経度,系\r\n"]
rows += ["基準点%d,%s,%s,9\r\n" % ((i,) + p) for i, p in enumerate(places([9] * n))]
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
