# The test VM's job (scripts/test-windows.sh puts it into the share as
# job.sh, with the files below): the 32-bit DLLs under 32-bit Wine.
#
#   GEXO.dll   gexo_wine_host.exe   gexo-cases.txt    the exported function
#   GEXOX.dll  gexox_wine_host.exe  gexox-cases.txt   the companion
#
# Runs GEXO.dll's host with a display in the Japanese code page (the whole
# table, boxes included), its rejected calls in a Western code page, the
# companion's host, then GEXO.dll's host again without a display.
# Each report goes back to the share as NAME.txt; the exit status is 0 when
# every run passed. The files are copied to the VM's own disk first: Wine maps
# executables into memory, and mapped pages of a 9p file can read as zeros.
set -u
export WINEPREFIX=/var/lib/gexo/wine32 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
io=/mnt/io
work=/tmp/gexo
mkdir -p "$work"
cp "$io"/*.dll "$io"/*.exe "$io"/gexo-cases.txt "$io"/gexox-cases.txt "$work"/ || exit 1
cd "$work" || exit 1
win() { printf 'Z:%s\n' "$(printf '%s' "$work/$1" | tr / '\\')"; }

echo "$(uname -srm), $(wine --version), $(nproc) processors"
failed=0
run() { # NAME HOST DLL CASES [ARGUMENTS], with the environment already set
    name=$1 host=$2 dll=$3 table=$4
    shift 4
    t0=$(date +%s)
    status=0
    timeout 300 wine "$host" "$(win "$dll")" "$(win "$table")" "$(win "$name.txt")" "$@" \
        >"$name.out" 2>&1 || status=$?
    echo "-- $name (exit $status, $(($(date +%s) - t0)) s)"
    if [ -s "$name.txt" ]; then cat "$name.txt"; else cat "$name.out"; fi
    cp "$name.txt" "$io/" 2>/dev/null
    [ "$status" -eq 0 ] || failed=1
}

Xvfb :7 -screen 0 1024x768x24 -nolisten tcp >xvfb.log 2>&1 &
xvfb=$!
for _ in $(seq 100); do [ -S /tmp/.X11-unix/X7 ] && break; sleep 0.2; done
[ -S /tmp/.X11-unix/X7 ] || { cat xvfb.log; echo "Xvfb did not start"; exit 1; }

DISPLAY=:7 LC_ALL=ja_JP.UTF-8 run japanese gexo_wine_host.exe GEXO.dll gexo-cases.txt display 932
DISPLAY=:7 LC_ALL=C run western gexo_wine_host.exe GEXO.dll gexo-cases.txt notices 1252
DISPLAY=:7 LC_ALL=ja_JP.UTF-8 run companion gexox_wine_host.exe GEXOX.dll gexox-cases.txt
# A Wine session started with a display keeps it: end the session first.
wineserver -k
wineserver -w
(unset DISPLAY; LC_ALL=ja_JP.UTF-8 run no-display gexo_wine_host.exe GEXO.dll gexo-cases.txt nodisplay)
[ -s no-display.txt ] && grep -q 'RESULT PASS' no-display.txt || failed=1
wineserver -k
kill "$xvfb" 2>/dev/null
exit "$failed"
