#!/usr/bin/env bash
# The gexo command against hostile input and system faults, as a user meets
# them: a full disk, a closed or broken pipe, the same file in and out (also
# through a link), huge lines, CR line ends, NUL bytes, invalid UTF-8, quoted
# line breaks, an interrupted run. Files are compared byte for byte before
# and after failed runs. Run by ctest in every build, the sanitizers' too:
# any report of theirs fails the check it shows up in.
#
#   hostile.sh PATH/TO/gexo WORKDIR
set -u
gexo=$1
work=$2
rm -rf "$work"
mkdir -p "$work"
cd "$work" || exit 1
failed=0
fail() { echo "FAIL: $*"; failed=1; }

# run NAME EXPECTED-STATUS COMMAND...: runs a shell command line, keeps its
# standard error in NAME.err and checks the status and that the error output
# is valid UTF-8 with no sanitizer report.
run() {
    local name=$1 want=$2
    shift 2
    bash -c "$*" 2>"$name.err"
    local got=$?
    [ "$got" = "$want" ] || fail "$name: exit status $got, not $want: $(head -c 300 "$name.err")"
    iconv -f UTF-8 -t UTF-8 "$name.err" >/dev/null 2>&1 || fail "$name: standard error is not UTF-8"
    if grep -qE 'Sanitizer|runtime error:|LeakSanitizer' "$name.err"; then
        fail "$name: sanitizer report"
        cat "$name.err"
    fi
    return 0
}
expect_err() { # NAME TEXT: the error output holds TEXT
    grep -qF -- "$2" "$1.err" || fail "$1: no '$2' in: $(head -c 300 "$1.err")"
}
same() { # FILE COPY: byte for byte
    cmp -s "$1" "$2" || fail "$1 changed"
}
no_temp() { # DIR: no temporary file left
    if ls -A "$1" | grep -q '^\.'; then fail "temporary file left in $1: $(ls -A "$1")"; fi
}

G="$gexo forward -z 9"
awk 'BEGIN { for (i = 0; i < 300000; i++) printf "%.9f %.9f\n", 35 + i / 300000, 139 + i / 300000 }' >big.txt
printf 'precious\n' >target.txt
cp target.txt target.copy

echo "== full disk"
for j in 1 2 8; do
    run full-$j 1 "$G -j $j -i big.txt >/dev/full"
    expect_err full-$j "cannot write the output: No space left on device"
    [ "$(wc -l <full-$j.err)" = 1 ] || fail "full-$j: more than one message"
done
run full-file 1 "$G -i big.txt -o /dev/full"
run full-oneshot 1 "$G 36 140 >/dev/full"
run full-help 1 "$gexo forward --help >/dev/full"
run closed-stdout 1 "$G -j 4 -i big.txt >&-"
expect_err closed-stdout "cannot write the output"

echo "== broken pipe"
for j in 1 4; do
    run pipe-ignored-$j 0 "trap '' PIPE; { yes 36.1 140.1 2>/dev/null | timeout 60 $G -j $j; echo \$? >status; } | head -n 1 >/dev/null"
    [ "$(cat status)" = 1 ] || fail "pipe-ignored-$j: gexo exit status $(cat status), not 1"
    [ -s pipe-ignored-$j.err ] && fail "pipe-ignored-$j: not quiet: $(head -c 200 pipe-ignored-$j.err)"
    run pipe-default-$j 0 "{ yes 36.1 140.1 2>/dev/null | timeout 60 $G -j $j; echo \$? >status; } | head -n 1 >/dev/null"
    [ "$(cat status)" = 141 ] || fail "pipe-default-$j: gexo exit status $(cat status), not 141 (SIGPIPE)"
done

echo "== the same file in and out"
cp big.txt s.txt
cp s.txt s.copy
ln -s s.txt link.txt
ln s.txt hard.txt
run same 1 "$G -i s.txt -o s.txt"
expect_err same "is the input file"
run same-link 1 "$G -i s.txt -o link.txt"
run same-link-in 1 "$G -i link.txt -o s.txt"
run same-hard 1 "$G -i s.txt -o hard.txt"
run same-stdout 1 "$G -i s.txt >>s.txt"
run same-stdin 1 "$G <s.txt >>s.txt"
run same-stdin-o 1 "$G -o s.txt <s.txt"
same s.txt s.copy
[ -L link.txt ] || fail "link.txt is no longer a link"
no_temp .

echo "== failed and interrupted runs leave the output file as it was"
printf 'name,value\n1,2\n' >bad.csv
run header-missing 1 "$G --columns lat,lon -i bad.csv -o target.txt"
same target.txt target.copy
for sig in INT TERM; do
    rm -f fifo
    mkfifo fifo
    env --default-signal=$sig $G -i fifo -o target.txt 2>/dev/null &
    pid=$!
    exec 3>fifo # the command now reads what comes, and waits for more
    head -c 3000000 big.txt >&3
    # Up to a minute: a loaded machine may take its time to start the run.
    for _ in $(seq 1200); do ls -A | grep -q '^\.target' && break; sleep 0.05; done
    ls -A | grep -q '^\.target' || fail "interrupted-$sig: no temporary file while running"
    sleep 0.2
    kill -$sig $pid
    wait $pid
    status=$?
    exec 3>&-
    want=$((128 + $(kill -l $sig)))
    [ "$status" = "$want" ] || fail "interrupted-$sig: exit status $status, not $want"
    same target.txt target.copy
    no_temp .
done

echo "== a signal at the end of a run: the status tells what the output file holds"
# Signals sent at random moments around the end of a run. Until the output
# is renamed into place the run ends by the signal and leaves the file as it
# was; once it is, the run has succeeded whatever comes (status 0, the new
# file). Never the new file with the signal's status, nor the old with 0.
head -n 30000 big.txt >end.txt
$G -i end.txt -o end.want 2>/dev/null
start=$(date +%s%N)
for _ in 1 2 3; do $G -i end.txt -o end.out 2>/dev/null; done
took=$((($(date +%s%N) - start) / 3000)) # one run, in microseconds
late=0 killed=0
for i in $(seq 150); do
    printf 'old\n' >end.out
    sig=INT
    [ $((i % 3)) = 0 ] && sig=TERM
    env --default-signal=$sig $G -i end.txt -o end.out 2>end.err &
    pid=$!
    delay=$((took * (60 + RANDOM % 60) / 100))
    sleep "$(printf '%d.%06d' $((delay / 1000000)) $((delay % 1000000)))"
    kill -$sig $pid 2>/dev/null
    wait $pid
    status=$?
    if [ "$status" = 0 ]; then
        cmp -s end.out end.want || { fail "signal-at-end: status 0, but not the new output"; break; }
        grep -q "came after end.out was complete" end.err && late=$((late + 1))
    elif [ "$status" = $((128 + $(kill -l $sig))) ]; then
        killed=$((killed + 1))
        [ "$(cat end.out)" = old ] || { fail "signal-at-end: SIG$sig status $status, but end.out holds the new output"; break; }
    else
        fail "signal-at-end: exit status $status"
        break
    fi
done
no_temp .
echo "   ($killed runs ended by the signal, $late told it came after the output was complete)"

echo "== a pipe as input and output"
mkfifo same.fifo
run fifo-same 1 "timeout 20 $G -i same.fifo -o same.fifo"
expect_err fifo-same "same.fifo: is the pipe that the input same.fifo reads"
ln -s same.fifo fifo-link
run fifo-link 1 "timeout 20 $G -i same.fifo -o fifo-link"
run stdin-pipe-out 1 "head -n 10 big.txt | timeout 20 $G -o /dev/stdin"
expect_err stdin-pipe-out "/dev/stdin: is the pipe that the input <stdin> reads"
run stdin-pipe-in 1 "head -n 10 big.txt | timeout 20 $G -i - -i /dev/stdin -o /dev/stdin"
run stdout-pipe-in 0 "timeout 20 $G -i /dev/stdout | cat"
expect_err stdout-pipe-in "standard output is the pipe that the input /dev/stdout reads"

echo "== many input files, few descriptors"
mkdir many
for i in $(seq 2000); do echo "36.$i 140.1" >"many/$i.txt"; done
args=$(for i in $(seq 2000); do printf ' -i many/%d.txt' "$i"; done)
run many-files 0 "ulimit -n 64; $G -r $args -o many.out"
[ "$(wc -l <many.out)" = 2000 ] || fail "many-files: $(wc -l <many.out) lines, not 2000"
run many-missing 1 "ulimit -n 64; $G -r $args -i many/none.txt -o many.out"
expect_err many-missing "many/none.txt: cannot open: No such file or directory"

echo "== a memory limit: fewer threads, said once"
# 100 and 300 MB of address space, in which one thread fits; a sanitizer's
# build reserves more than that at its start, and is not tried.
if (ulimit -v 300000 && $gexo --version) >/dev/null 2>&1; then
    for j in 8 16 64 256; do
        run memory-limit-$j 0 "ulimit -v 300000; $G -j $j -i big.txt -o mem.out"
        [ "$(wc -l <mem.out)" = 300000 ] || fail "memory-limit-$j: the output is not whole"
        if [ -s memory-limit-$j.err ]; then
            expect_err memory-limit-$j "worker thread"
            [ "$(wc -l <memory-limit-$j.err)" = 1 ] || fail "memory-limit-$j: more than one message"
        fi
    done
    run memory-limit-small 0 "ulimit -v 100000; $G -j 64 -i big.txt -o mem.out"
    expect_err memory-limit-small "leaves room for 3 worker threads, not 64"
    [ "$(wc -l <mem.out)" = 300000 ] || fail "memory-limit-small: the output is not whole"
else
    echo "   (skipped: this build does not start under a memory limit)"
fi

echo "== a file size limit: the output file is left as it was"
run xfsz 153 "ulimit -f 100; $G -i big.txt -o target.txt"
same target.txt target.copy
no_temp .
run xfsz-ignored 1 "trap '' XFSZ; ulimit -f 100; $G -i big.txt -o target.txt"
expect_err xfsz-ignored "target.txt: cannot write: File too large; target.txt is left as it was"
same target.txt target.copy
no_temp .

echo "== huge lines, CR line ends, NUL bytes, invalid UTF-8"
{ echo "36.1 140.1"; printf '36.2 '; head -c 20000000 /dev/zero | tr '\0' 7; echo; echo "36.3 140.3"; } >huge.txt
run huge 1 "$G -i huge.txt -o huge.out"
expect_err huge "huge.txt:2:1: error: the line is longer than 1 MiB"
[ "$(wc -l <huge.out)" = 3 ] || fail "huge: not one output line per input line"
head -n 2 huge.out | tail -n 1 | cut -c 1-20000005 | cmp -s - <(head -n 2 huge.txt | tail -n 1) ||
    fail "huge: the long line is not copied unchanged"
printf '36.1 140.1\r36.2 140.2\r36.3 140.3\r' >cr.txt
run cr 1 "$G -i cr.txt >cr.out"
expect_err cr "carriage return"
printf '36.1\0 140\n\0\n36.2 140.2\n' >nul.txt
run nul 1 "$G -i nul.txt >nul.out"
expect_err nul "'36.1\\x00'"
[ "$(wc -l <nul.out)" = 3 ] || fail "nul: not one output line per input line"
printf '\x93\x8c\x8b\x9e 140\n36.1 \xff\xfe\n' >sjis.txt
run sjis 1 "$G -i sjis.txt >sjis.out"
expect_err sjis "latitude '東京'"
expect_err sjis "'\\xFF\\xFE'"
run sjis-name 1 "$G -i $'\\xff.txt'"

echo "== quoted line breaks"
printf 'id,lat,lon,note\n1,36.1,140.1,"two\nlines"\n2,x,140.2,y\n' >q.csv
run quoted 1 "$G -i q.csv >q.out"
printf 'id,lat,lon,note,X_north,Y_east\n1,36.1,140.1,"two\nlines",11127.8052,24010.8840\n2,x,140.2,y,,\n' >q.want
cmp -s q.out q.want || fail "quoted: output differs: $(cat q.out)"
expect_err quoted "q.csv:4:3: error: latitude 'x'"

echo "== reading what cannot be read"
run directory 1 "$G -i /"
expect_err directory "cannot read"
run missing 1 "$G -i no-such-file -o target.txt"
same target.txt target.copy
no_temp .

[ "$failed" = 0 ] && echo "all hostile checks passed"
exit "$failed"
