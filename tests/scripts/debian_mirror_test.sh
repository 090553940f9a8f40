#!/usr/bin/env bash
# debian_mirror (scripts/lib.sh) finds the Debian mirror of a machine's apt
# sources, in both of apt's forms, and nothing where there is none.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../../scripts/lib.sh"
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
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
exit $failed
