#!/usr/bin/env bash
# The release stage: makes the release artefacts with scripts/release.sh and
# tests each as its users install it.
#
#   * scripts/release.sh refuses a dirty tree and a missing tool, each with
#     one sentence; then it makes dist/. Every artefact carries the release
#     number of VERSION and the license; SHA256SUMS holds.
#   * The Debian package, in a pristine Debian 12 root (tests/release/
#     debian_root.sh, cached): apt install ./gexo_VERSION_ARCH.deb, the
#     command, man gexo, C and C++ programs through pkg-config and through
#     CMake, then apt purge leaves no file behind (tests/release/deb_test.sh).
#   * The source archive, in another pristine root: built and installed as
#     the README's Quick start says (tests/release/source_test.sh).
#   * The Python source distribution and the wheel, each in a fresh virtual
#     environment in a folder of its own, with python/tests run against the
#     installed package (tests/release/python_test.sh).
#
# The roots need root, chroot and mounting /proc. Where these are not
# permitted (a container without extra privileges) those two parts are
# skipped, loudly, and the rest runs; in CI (CI=true) they must run.
# With uncommitted changes (a developer's tree) the release is made from a
# snapshot of the working tree in a temporary clone, since scripts/release.sh
# makes releases of clean commits only; otherwise it runs here, into dist/.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/lib.sh
need_packages $RELEASE_PACKAGES $PYTHON_TEST_PACKAGES python3-venv debootstrap
started=$(date +%s)
export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-4}
repo=$PWD
version=$(cat VERSION)
skipped=()

work=$(mktemp -d /tmp/gexo-release.XXXXXX)
mounted=()
cleanup() {
    local i
    for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do umount -l "${mounted[i]}" 2>/dev/null || true; done
    if findmnt -rn -o TARGET | grep -q "^$work/"; then
        echo "$work still has mounts; left in place" >&2
    else
        rm -rf "$work"
    fi
}
trap cleanup EXIT
took() { echo "   ($(($(date +%s) - $1)) s)"; }

echo "== scripts/release.sh refuses a dirty tree and a missing tool"
t0=$(date +%s)
git clone -q --shared "$repo" "$work/refusals"
expect_refusal() { # WHAT SENTENCE, then the command's environment
    local what=$1 sentence=$2 status=0
    shift 2
    (cd "$work/refusals" && env "$@" timeout 120 scripts/release.sh) >"$work/refusal.out" 2>&1 ||
        status=$?
    if [ "$status" -eq 0 ] || ! grep -qF "$sentence" "$work/refusal.out" ||
        [ "$(wc -l <"$work/refusal.out")" -ne 1 ] || [ -e "$work/refusals/dist" ]; then
        cat "$work/refusal.out"
        echo "scripts/release.sh with $what: exit $status, and not the one sentence '$sentence'"
        exit 1
    fi
    echo "$what: $(cat "$work/refusal.out")"
}
echo "a change" >>"$work/refusals/README.md"
expect_refusal "a changed file" "the working tree has changes that are not committed" HOME="$HOME"
git -C "$work/refusals" checkout -q README.md
touch "$work/refusals/new-file"
expect_refusal "a new file" "the working tree has changes that are not committed" HOME="$HOME"
rm "$work/refusals/new-file"
# Every program of the system but lintian.
mkdir "$work/bin"
find /usr/sbin /usr/bin /usr/local/bin -maxdepth 1 ! -type d ! -name lintian \
    -exec ln -sf -t "$work/bin" {} +
expect_refusal "no lintian" "missing: lintian (lintian);" PATH="$work/bin"
took "$t0"

echo "== scripts/release.sh"
t0=$(date +%s)
tree=$repo
if [ -n "$(git status --porcelain --untracked-files=normal)" ]; then
    # The working tree as it stands (tracked files), committed in a clone.
    snapshot=$(git stash create)
    snapshot=${snapshot:-HEAD}
    echo "(uncommitted changes: the release is made from a snapshot of the tracked files in $work/tree)"
    git clone -q --shared --no-checkout "$repo" "$work/tree"
    git -C "$work/tree" checkout -q --detach "$snapshot"
    tree=$work/tree
fi
"$tree/scripts/release.sh"
dist=$tree/dist
took "$t0"

echo "== the artefacts: names, checksums, the release number and the license in each"
t0=$(date +%s)
arch=$(dpkg --print-architecture)
deb=gexo_${version}_$arch.deb
sdist=python/gexo-$version.tar.gz
wheel=$(cd "$dist" && ls python/gexo-"$version"-cp3*-linux_*.whl)
listing=$(cd "$dist" && find . -type f | sed 's|^\./||' | sort)
expected=$(printf '%s\n' SHA256SUMS "gexo-$version.tar.gz" "$deb" "gexo-$version-windows.zip" \
    "$sdist" "$wheel" | sort)
[ "$listing" = "$expected" ] || { echo "dist/ holds:"; echo "$listing"; echo "expected:"; echo "$expected"; exit 1; }
(cd "$dist" && sha256sum --quiet -c SHA256SUMS)
[ "$(grep -c . "$dist/SHA256SUMS")" -eq 5 ] || { echo "SHA256SUMS does not list the 5 artefacts"; exit 1; }
# The source archive: the commit's files under gexo-VERSION/.
archived=$(tar -tzf "$dist/gexo-$version.tar.gz" | grep -v '/$' | sed "s|^gexo-$version/||" | sort)
committed=$(git -C "$tree" ls-tree -r --name-only HEAD | sort)
[ "$archived" = "$committed" ] || { echo "the source archive is not the commit's files"; exit 1; }
# The license: the MIT text of LICENSE, without its title and copyright line.
license_body=$work/license-body
sed '1,/^Copyright /d' LICENSE | grep . >"$license_body"
/usr/bin/python3 - "$dist" "$version" "$deb" "$sdist" "$wheel" "$repo/LICENSE" "$license_body" <<'PY'
import io, subprocess, sys, tarfile, zipfile
from email.parser import Parser
dist, version, deb, sdist, wheel, license_path, body_path = sys.argv[1:]
license = open(license_path).read()
body = [l.strip() for l in open(body_path)]
problems = []
def need(ok, what):
    if not ok:
        problems.append(what)
def field(text, name):
    return Parser().parsestr(text).get_all(name) or []

# The Debian package: its version, and the license in its copyright file.
control = subprocess.run(["dpkg-deb", "-f", f"{dist}/{deb}", "Version"], capture_output=True,
                         text=True, check=True).stdout.strip()
need(control == version, f"{deb}: Version {control}")
tar = subprocess.run(["dpkg-deb", "--fsys-tarfile", f"{dist}/{deb}"], capture_output=True, check=True).stdout
with tarfile.open(fileobj=io.BytesIO(tar)) as t:
    copyright = t.extractfile("./usr/share/doc/gexo/copyright").read().decode()
need(all(line in copyright for line in body) and "License: Expat" in copyright,
     f"{deb}: the copyright file lacks the license")

# The source distribution: self-contained (the C++ sources as cpp/), its
# metadata, the license; no build products.
with tarfile.open(f"{dist}/{sdist}") as t:
    top = f"gexo-{version}/"
    names = set(t.getnames())
    pkg_info = t.extractfile(top + "PKG-INFO").read().decode()
    for f in ["cpp/CMakeLists.txt", "cpp/VERSION", "cpp/include/gexo.hpp", "cpp/src/core",
              "CMakeLists.txt", "src/native.cpp", "setup.py", "LICENSE"]:
        need(top + f in names, f"{sdist}: no {f}")
    need(t.extractfile(top + "cpp/VERSION").read().decode().strip() == version,
         f"{sdist}: cpp/VERSION is not {version}")
    need(t.extractfile(top + "LICENSE").read().decode() == license, f"{sdist}: LICENSE differs")
    need(not [n for n in names if n.endswith(".so") or ".so." in n or n.endswith("_version.py")],
         f"{sdist}: carries build products")
need(field(pkg_info, "Version") == [version], f"{sdist}: PKG-INFO's Version")
need(field(pkg_info, "License") == ["MIT"], f"{sdist}: PKG-INFO's License")
need(field(pkg_info, "License-File") == ["LICENSE"], f"{sdist}: PKG-INFO's License-File")

# The wheel: its metadata, the license, the version module.
with zipfile.ZipFile(f"{dist}/{wheel}") as z:
    info = f"gexo-{version}.dist-info/"
    metadata = z.read(info + "METADATA").decode()
    need(z.read(info + "LICENSE").decode() == license, f"{wheel}: LICENSE differs")
    need(f'__version__ = "{version}"' in z.read("gexo/_version.py").decode(),
         f"{wheel}: gexo/_version.py")
need(field(metadata, "Version") == [version], f"{wheel}: METADATA's Version")
need(field(metadata, "License") == ["MIT"], f"{wheel}: METADATA's License")

# The Windows ZIP: the license beside the readme.
with zipfile.ZipFile(f"{dist}/gexo-{version}-windows.zip") as z:
    need(z.read(f"gexo-{version}-windows/LICENSE.txt").decode() == license,
         "the Windows ZIP: LICENSE.txt differs")

for p in problems:
    print("FAILED:", p)
if problems:
    sys.exit(1)
print(f"each artefact carries version {version} and the MIT license; SHA256SUMS holds")
PY
took "$t0"

echo "== the Python source distribution and wheel, installed into fresh virtual environments"
t0=$(date +%s)
cmake --preset ci >/dev/null
cmake --build --preset ci --target gexo >/dev/null
bash tests/release/python_test.sh "$version" "$dist/python" build/ci/lib/libgexo.so "$work/python"
took "$t0"

# The pristine roots: a copy of the cached tarball each, /proc mounted, the
# test's files in /root/release.
skip_or_fail() {
    if [ "${CI:-}" = "true" ]; then
        echo "ERROR: $1 (in CI the Debian root must be tested)" >&2
        exit 1
    fi
    echo "################################################################" >&2
    echo "### SKIPPED: $1" >&2
    echo "################################################################" >&2
    skipped+=("$1")
}
root_tarball=
mkdir "$work/probe"
if [ "$(id -u)" -ne 0 ]; then
    skip_or_fail "the Debian package and the source archive in a pristine root: not root"
elif ! chroot / /bin/true 2>"$work/probe.err"; then
    skip_or_fail "the Debian package and the source archive in a pristine root: chroot is not permitted here ($(head -n 1 "$work/probe.err"))"
elif ! mount -t proc proc "$work/probe" 2>"$work/probe.err"; then
    skip_or_fail "the Debian package and the source archive in a pristine root: mounting /proc is not permitted here ($(head -n 1 "$work/probe.err"))"
else
    umount "$work/probe"
    t0=$(date +%s)
    if root_tarball=$(tests/release/debian_root.sh); then
        echo "pristine Debian 12 root: $root_tarball ($(($(date +%s) - t0)) s)"
    else
        root_tarball=
        skip_or_fail "the Debian package and the source archive in a pristine root: the root could not be made"
    fi
fi
root_up() { # NAME FILE...: a pristine root in $work/NAME with FILEs in /root/release
    local root=$work/$1
    shift
    mkdir -p "$root"
    tar --numeric-owner -xzf "$root_tarball" -C "$root"
    mount -t proc proc "$root/proc"
    mounted+=("$root/proc")
    if [ ! -c "$root/dev/null" ]; then
        mount --rbind /dev "$root/dev"
        mount --make-rslave "$root/dev"
        mounted+=("$root/dev")
    fi
    cp /etc/resolv.conf "$root/etc/resolv.conf"
    mkdir -p "$root/root/release"
    cp -r "$@" tests/packaging/check_installed.sh tests/packaging/consumer "$root/root/release/"
}
in_root() { # NAME COMMAND...: as root in the root, with a new login's environment
    local root=$work/$1
    shift
    chroot "$root" /usr/bin/env -i PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
        HOME=/root LANG=C.UTF-8 TERM=dumb DEBIAN_FRONTEND=noninteractive \
        CMAKE_BUILD_PARALLEL_LEVEL="$CMAKE_BUILD_PARALLEL_LEVEL" \
        sh -c 'cd /root/release && exec "$@"' sh "$@"
}

if [ -n "$root_tarball" ]; then
    echo "== the Debian package in a pristine Debian 12 root"
    t0=$(date +%s)
    root_up deb-root "$dist/$deb" tests/release/deb_test.sh
    in_root deb-root sh deb_test.sh "$version" "$deb"
    took "$t0"
    echo "== the source archive in a pristine Debian 12 root, as the README says"
    t0=$(date +%s)
    root_up source-root "$dist/gexo-$version.tar.gz" tests/release/source_test.sh
    in_root source-root sh source_test.sh "$version" "gexo-$version.tar.gz"
    took "$t0"
fi

if [ ${#skipped[@]} -gt 0 ]; then
    echo "################################################################" >&2
    for s in "${skipped[@]}"; do echo "### SKIPPED: $s" >&2; done
    echo "################################################################" >&2
fi
echo "Release stage passed in $(($(date +%s) - started)) s"
