#!/usr/bin/env bash
# Builds the libFuzzer targets (the fuzz preset: clang with AddressSanitizer
# and UndefinedBehaviorSanitizer) and runs each for SECONDS (default 60),
# starting from the committed corpus (fuzz/corpus/NAME, never written) and
# the inputs found by earlier runs (build/fuzz/corpus/NAME). A failure leaves
# the input that shows it in build/fuzz/artifacts/ and ends with status 1.
#
#   fuzz/run.sh [SECONDS] [NAME...]     NAME: number angle fixed convert
#
# Reproduce a failure: build/fuzz/fuzz/fuzz_NAME build/fuzz/artifacts/NAME-crash-...
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/lib.sh
need_packages $BUILD_PACKAGES $FUZZ_PACKAGES

seconds=${1:-60}
shift || true
names=${*:-number angle fixed convert}

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz --target $(printf 'fuzz_%s ' $names) >/dev/null
mkdir -p build/fuzz/artifacts
status=0
for name in $names; do
    work=build/fuzz/corpus/$name
    mkdir -p "$work"
    log=build/fuzz/$name.log
    # The regular expressions of the angle reference recurse per character.
    len=4096
    [ "$name" = angle ] && len=200
    if build/fuzz/fuzz/fuzz_$name "$work" "fuzz/corpus/$name" -max_total_time="$seconds" \
        -max_len=$len -timeout=20 -rss_limit_mb=2048 -print_final_stats=1 \
        -artifact_prefix="build/fuzz/artifacts/$name-" >"$log" 2>&1; then
        runs=$(awk '/stat::number_of_executed_units/ { print $2 }' "$log")
        echo "fuzz_$name: $runs inputs in $seconds s, corpus $(ls "$work" | wc -l) files"
    else
        echo "fuzz_$name FAILED:"
        grep -v '^INFO\|^#' "$log" | head -40
        status=1
    fi
done
exit $status
