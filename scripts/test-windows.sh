#!/usr/bin/env bash
# The Windows stage: cross-builds GEXO.dll and its companion GEXOX.dll for
# 32-bit and 64-bit Windows and the command gexo.exe for 64-bit Windows, runs
# the 32-bit DLLs in a CPU emulator, the 64-bit DLLs under Wine (with and
# without a display), gexo.exe under Wine on the command's table of cases
# (Japanese and Western code pages), the 32-bit DLLs under 32-bit Wine in a VM
# (tests/windows/vm: built once and cached under /var/cache/gexo/wine32-vm),
# and builds and checks the release archive.
#
# In CI (CI=true) a missing tool fails the stage; elsewhere the stage is
# skipped, loudly, when its tools cannot be installed.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/lib.sh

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

need_packages $WINDOWS_BUILD_PACKAGES $WINDOWS_TEST_PACKAGES ||
    skip_or_fail "could not install: $WINDOWS_BUILD_PACKAGES $WINDOWS_TEST_PACKAGES"

WINE=${WINE:-/usr/lib/wine/wine64}
[ -x "$WINE" ] || WINE=$(command -v wine64 || true)
for tool in i686-w64-mingw32-g++ x86_64-w64-mingw32-g++ x86_64-w64-mingw32-g++-posix Xvfb \
    wineserver localedef script "$WINE" qemu-system-x86_64 debootstrap mkfs.ext4 flock; do
    [ -n "$tool" ] && command -v "$tool" >/dev/null || skip_or_fail "missing tool: ${tool:-wine64}"
done
pkg-config --exists unicorn || skip_or_fail "missing library: unicorn"

started=$(date +%s)
echo "== cross builds (mingw32, mingw64, mingw64-cli)"
for preset in mingw32 mingw64 mingw64-cli; do
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset" -j4
done

echo "== the 32-bit DLLs in the emulator, the tables of the DLLs and of gexo.exe, the companion's code on Linux"
cmake --preset windows-tests >/dev/null
cmake --build --preset windows-tests -j4
ctest --preset windows-tests
build/windows-tests/tests/windows/gexo_windows_tests --gtest_filter='*CaseTable*' |
    grep -E 'largest difference|largest differences'

echo "== release archive"
rm -f build/mingw64/gexo-*-windows.zip
(cd build/mingw64 && cpack -G ZIP >/dev/null)
archive=$(ls build/mingw64/gexo-*-windows.zip)
top=$(basename "$archive" .zip)
listing=$(cmake -E tar tf "$archive" | grep -v '/$' | sort)
expected=$(printf '%s\n' README.txt LICENSE.txt include/gexo.h include/gexox.h vba/gexo.bas \
    win32/GEXO.dll win32/GEXO.lib win32/GEXO.def win64/GEXO.dll win64/GEXO.lib win64/GEXO.def \
    win32/GEXOX.dll win32/GEXOX.lib win32/GEXOX.def \
    win64/GEXOX.dll win64/GEXOX.lib win64/GEXOX.def win64/gexo.exe |
    sed "s|^|$top/|" | sort)
if [ "$listing" != "$expected" ]; then
    echo "the archive holds:"; echo "$listing"; echo "expected:"; echo "$expected"
    exit 1
fi
unpacked=$(mktemp -d)
(cd "$unpacked" && cmake -E tar xf "$OLDPWD/$archive")
for bits in 32 64; do
    for dll in GEXO GEXOX; do
        cmp "$unpacked/$top/win$bits/$dll.dll" "build/mingw$bits/$dll.dll"
    done
done
cmp "$unpacked/$top/win64/gexo.exe" build/mingw64-cli/bin/gexo.exe
cmp "$unpacked/$top/LICENSE.txt" LICENSE
echo "$archive: $(echo "$listing" | wc -l) files, the DLLs and gexo.exe are the ones tested"
rm -rf "$unpacked"

echo "== the 64-bit DLLs under Wine"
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

build/windows-tests/tests/windows/gexo_write_cases "$work/gexo-cases.txt"
build/windows-tests/tests/windows/gexo_write_companion_cases "$work/gexox-cases.txt"
failed=0
run_host() { # NAME HOST DLL CASES, then environment assignments, then -- and host arguments
    local name=$1 host=$2 dll=$3 table=$4
    shift 4
    local vars=()
    while [ $# -gt 0 ] && [ "$1" != "--" ]; do vars+=("$1"); shift; done
    shift
    local status=0
    env "${vars[@]}" timeout 120 "$WINE" "$host" "$(winpath "$dll")" "$(winpath "$work/$table")" \
        "$(winpath "$work")\\$name.txt" "$@" >"$work/$name.out" 2>&1 || status=$?
    echo "-- $name (exit $status)"
    cat "$work/$name.txt" 2>/dev/null || cat "$work/$name.out"
    [ "$status" -eq 0 ] || failed=1
}
gexo64=(build/mingw64/gexo_wine_host.exe build/mingw64/GEXO.dll gexo-cases.txt)
run_host japanese "${gexo64[@]}" DISPLAY="$display" LC_ALL=ja_JP.UTF-8 -- display 932
run_host western "${gexo64[@]}" DISPLAY="$display" LC_ALL=C -- display 1252
run_host companion build/mingw64/gexox_wine_host.exe build/mingw64/GEXOX.dll gexox-cases.txt \
    DISPLAY="$display" LC_ALL=ja_JP.UTF-8 --
# A Wine session started without a display stays without one: stop the
# session between the two kinds of run.
wineserver -k || true
wineserver -w || true
run_host no-display "${gexo64[@]}" -u DISPLAY LC_ALL=ja_JP.UTF-8 -- nodisplay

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

echo "== the 32-bit DLLs under 32-bit Wine, in a VM"
if [ "${GEXO_WINE32_VM:-on}" = "off" ] && [ "${CI:-}" != "true" ]; then
    echo "################################################################" >&2
    echo "### SKIPPED: the 32-bit Wine VM (GEXO_WINE32_VM=off)" >&2
    echo "################################################################" >&2
else
    t0=$(date +%s)
    vm=$(tests/windows/vm/build.sh) || skip_or_fail "could not build the 32-bit Wine VM"
    echo "VM ready in $(($(date +%s) - t0)) s: $vm"
    share="$work/vm"
    mkdir -p "$share"
    cp build/mingw32/GEXO.dll build/mingw32/GEXOX.dll build/mingw32/gexo_wine_host.exe \
        build/mingw32/gexox_wine_host.exe "$work/gexo-cases.txt" "$work/gexox-cases.txt" "$share/"
    cp tests/windows/vm/guest-test.sh "$share/job.sh"
    t0=$(date +%s)
    status=0
    tests/windows/vm/run.sh "$vm" "$share" 900 || status=$?
    cat "$share/job.log" 2>/dev/null || true
    echo "VM run: exit $status in $(($(date +%s) - t0)) s"
    [ "$status" -eq 0 ] || { echo "the 32-bit Wine runs failed"; exit 1; }
fi
echo "Windows stage passed in $(($(date +%s) - started)) s"
