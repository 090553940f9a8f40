#!/usr/bin/env bash
# Where a Debian tree comes from and what its build leaves, without root or
# network: debian_mirror (scripts/lib.sh) finds the Debian mirror of a
# machine's apt sources, in both of apt's forms, and nothing where there is
# none; bookworm_mirror takes a variable's mirror first and fails without
# one; the start of a cached tree's build (tests/support/debian_tree.sh)
# removes what an interrupted build left in the cache and takes the mirror
# given, and its work directory goes when the script ends before storing it.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../../scripts/lib.sh"
root=$(mktemp -d)
cache=$(mktemp -d)
trap 'rm -rf "$root" "$cache"' EXIT
failed=0
expect() { # expect WHAT WANTED GOT
    if [ "$2" = "$3" ]; then
        echo "ok: $1"
    else
        echo "FAILED: $1: wanted '$2', got '$3'"
        failed=1
    fi
}
sources() { # a fresh ROOT/etc/apt holding the files given as NAME=TEXT
    rm -rf "$root/etc"
    mkdir -p "$root/etc/apt/sources.list.d"
    for f in "$@"; do printf '%s\n' "${f#*=}" >"$root/etc/apt/${f%%=*}"; done
}

sources "sources.list.d/debian.sources=Types: deb
URIs: http://security.example/debian-security
Suites: bookworm-security
Components: main

Types: deb-src
URIs: http://src.example/debian
Suites: bookworm

Types: deb
URIs: http://off.example/debian
Suites: bookworm
Enabled: no

Types: deb deb-src
# a comment
URIs: http://mirror.example/debian http://second.example/debian
Suites: bookworm bookworm-updates
Components: main"
expect "deb822: the enabled deb entry of the suite, its first URI" \
    http://mirror.example/debian "$(debian_mirror bookworm "$root")"
expect "deb822: another suite" http://security.example/debian-security \
    "$(debian_mirror bookworm-security "$root")"

sources "sources.list=# deb http://commented.example/debian bookworm main
deb-src http://src.example/debian bookworm main
deb [arch=amd64 signed-by=/usr/share/keyrings/k.gpg] http://opts.example/debian bookworm main"
expect "one-line form with options" http://opts.example/debian "$(debian_mirror bookworm "$root")"

sources "sources.list.d/nodesource.sources=Types: deb
URIs: https://node.example/node_20.x
Suites: nodistro" "sources.list.d/farm.list.disabled=deb http://disabled.example/debian bookworm main" \
    "sources.list.d/debian.list=deb http://list.example/debian bookworm main"
expect "a *.list file; other suites and files that are not sources left alone" \
    http://list.example/debian "$(debian_mirror bookworm "$root")"

sources "sources.list.d/nodesource.sources=Types: deb
URIs: https://node.example/node_20.x
Suites: nodistro"
expect "no mirror of the suite: nothing" "" "$(debian_mirror bookworm "$root")"

unset GEXO_TEST_MIRROR
status=0
said=$(bookworm_mirror GEXO_TEST_MIRROR "$root" 2>&1 >/dev/null) || status=$?
expect "bookworm_mirror: none in the sources nor the variable: fails, naming the variable" \
    "1 give a mirror's URL in GEXO_TEST_MIRROR." "$status ${said##*; }"
GEXO_TEST_MIRROR=http://given.example/debian
expect "bookworm_mirror: the variable's mirror first" http://given.example/debian \
    "$(bookworm_mirror GEXO_TEST_MIRROR "$root")"
sources "sources.list=deb http://list.example/debian bookworm main"
GEXO_TEST_MIRROR=
expect "bookworm_mirror: the sources' mirror when the variable is empty" http://list.example/debian \
    "$(bookworm_mirror GEXO_TEST_MIRROR "$root")"

mkdir -p "$cache/build.left/root/etc" "$cache/kept"
said=$(GEXO_TEST_MIRROR=http://given.example/debian bash -c '
    set -euo pipefail
    . "$1/../../scripts/lib.sh"
    . "$1/../support/debian_tree.sh"
    debian_tree_begin "$2" GEXO_TEST_MIRROR
    echo "$mirror $([ -d "$root" ] || [ -d "$work" ] && echo made)"
    exit 3' - "$here" "$cache" 2>&1) || true
expect "the mirror given, the work directory made" "http://given.example/debian made" "$said"
expect "the interrupted build's directory and the ended one's removed, the rest kept" kept \
    "$(ls "$cache")"
exit $failed
