#!/usr/bin/env bash
# The Windows stage: cross-builds GEXO.dll for 32-bit and 64-bit Windows and
# the command gexo.exe for 64-bit Windows, runs the 32-bit DLL in a CPU
# emulator, the 64-bit DLL under Wine (with and without a display) and
# gexo.exe under Wine on the command's table of cases (Japanese and Western
# code pages), and builds and checks the release archive.
#
# In CI (CI=true) a missing tool fails the stage; elsewhere the stage is
# skipped, loudly, when its tools cannot be installed.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/lib.sh

WINDOWS_PACKAGES="g++-mingw-w64-i686 g++-mingw-w64-x86-64 g++-mingw-w64-x86-64-posix
    binutils-mingw-w64-i686 binutils-mingw-w64-x86-64 wine wine64 xvfb libunicorn-dev pkg-config
    googletest libgtest-dev libcli11-dev libfast-float-dev libhwy-dev python3 locales"

skip_or_fail() {
    if [ "${CI:-}" = "true" ]; then
        echo "ERROR: $1 (in CI the Windows stage must run)" >&2
        exit 1
    fi
    echo "################################################################" >&2
    echo "### SKIPPED: the Windows stage did NOT run: $1" >&2
    echo "################################################################" >&2
    exit 0
}

need_packages $WINDOWS_PACKAGES || skip_or_fail "could not install: $WINDOWS_PACKAGES"

WINE=${WINE:-/usr/lib/wine/wine64}
[ -x "$WINE" ] || WINE=$(command -v wine64 || true)
for tool in i686-w64-mingw32-g++ x86_64-w64-mingw32-g++ x86_64-w64-mingw32-g++-posix Xvfb \
    wineserver localedef script "$WINE"; do
    [ -n "$tool" ] && command -v "$tool" >/dev/null || skip_or_fail "missing tool: ${tool:-wine64}"
done
pkg-config --exists unicorn || skip_or_fail "missing library: unicorn"

started=$(date +%s)
echo "== cross builds (mingw32, mingw64, mingw64-cli)"
for preset in mingw32 mingw64 mingw64-cli; do
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset" -j4
done

echo "== the 32-bit DLL in the emulator, and the tables of both DLLs and of gexo.exe"
cmake --preset windows-tests >/dev/null
cmake --build --preset windows-tests -j4
ctest --preset windows-tests
build/windows-tests/tests/windows/gexo_windows_tests --gtest_filter='*CaseTable*' | grep 'largest difference'

echo "== release archive"
rm -f build/mingw64/gexo-*-windows.zip
(cd build/mingw64 && cpack -G ZIP >/dev/null)
archive=$(ls build/mingw64/gexo-*-windows.zip)
top=$(basename "$archive" .zip)
listing=$(cmake -E tar tf "$archive" | grep -v '/$' | sort)
expected=$(printf '%s\n' README.txt include/gexo.h vba/gexo.bas \
    win32/GEXO.dll win32/GEXO.lib win32/GEXO.def win64/GEXO.dll win64/GEXO.lib win64/GEXO.def \
    win64/gexo.exe |
    sed "s|^|$top/|" | sort)
if [ "$listing" != "$expected" ]; then
    echo "the archive holds:"; echo "$listing"; echo "expected:"; echo "$expected"
    exit 1
fi
unpacked=$(mktemp -d)
(cd "$unpacked" && cmake -E tar xf "$OLDPWD/$archive")
for bits in 32 64; do
    cmp "$unpacked/$top/win$bits/GEXO.dll" "build/mingw$bits/GEXO.dll"
done
cmp "$unpacked/$top/win64/gexo.exe" build/mingw64-cli/bin/gexo.exe
echo "$archive: $(echo "$listing" | wc -l) files, the DLLs and gexo.exe are the ones tested"
rm -rf "$unpacked"

echo "== the 64-bit DLL under Wine"
work=$(mktemp -d /tmp/gexo-wine.XXXXXX)
xvfb_pid=""
cleanup() {
    WINEPREFIX="$work/prefix" wineserver -k 2>/dev/null || true
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
export WINEPREFIX="$work/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
winpath() { echo "Z:$(realpath "$1" | tr / '\\')"; }

t0=$(date +%s)
env -u DISPLAY "$WINE" wineboot -i >"$work/wineboot.log" 2>&1 || { cat "$work/wineboot.log"; exit 1; }
# Without a window manager a box takes seconds to close unless Wine manages
# its own windows.
env -u DISPLAY "$WINE" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >"$work/reg.log" 2>&1
wineserver -w
echo "Wine prefix made in $(($(date +%s) - t0)) s"

exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
exec 3>&-
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { cat "$work/xvfb.log"; echo "Xvfb did not start"; exit 1; }
display=":$(head -n1 "$work/display")"

build/windows-tests/tests/windows/gexo_write_cases "$work/cases.txt"
dll=$(winpath build/mingw64/GEXO.dll)
host=build/mingw64/gexo_wine_host.exe
failed=0
run_host() { # NAME, then environment assignments and host arguments
    local name=$1 mode=$2
    shift 2
    local status=0
    env "$@" timeout 120 "$WINE" "$host" "$dll" "$(winpath "$work/cases.txt")" \
        "$(winpath "$work")\\$name.txt" "$mode" ${ACP:-} >"$work/$name.out" 2>&1 || status=$?
    echo "-- $name (exit $status)"
    cat "$work/$name.txt" 2>/dev/null || cat "$work/$name.out"
    [ "$status" -eq 0 ] || failed=1
}
ACP=932 run_host japanese display DISPLAY="$display" LC_ALL=ja_JP.UTF-8
ACP=1252 run_host western display DISPLAY="$display" LC_ALL=C
# A Wine session started without a display stays without one: stop the
# session between the two kinds of run.
wineserver -k || true
wineserver -w || true
ACP= run_host no-display nodisplay -u DISPLAY LC_ALL=ja_JP.UTF-8

echo "== gexo.exe under Wine"
wineserver -k || true
wineserver -w || true
# Wine takes the Windows code page from the locale's name and converts the
# arguments with the locale's character set, so the Japanese locale must
# exist: made here, in the work folder.
mkdir -p "$work/locale"
localedef -i ja_JP -f UTF-8 "$work/locale/ja_JP.UTF-8" >"$work/localedef.log" 2>&1 ||
    { cat "$work/localedef.log"; exit 1; }
# One server for the whole table, so that the runs do not each start one.
wineserver -p
t0=$(date +%s)
for locale in ja_JP.UTF-8 C.UTF-8; do
    echo "-- code page of $locale"
    env -u DISPLAY LOCPATH="$work/locale" LC_ALL=$locale \
        /usr/bin/python3 tests/cli/command_cases.py --wine "$WINE" \
        --redirect-host build/mingw64/gexo_redirect_host.exe build/mingw64-cli/bin/gexo.exe ||
        failed=1
done
wineserver -k || true
echo "gexo.exe's cases under Wine, both code pages, in $(($(date +%s) - t0)) s"

[ "$failed" -eq 0 ] || { echo "the Wine runs failed"; exit 1; }
echo "Windows stage passed in $(($(date +%s) - started)) s"
