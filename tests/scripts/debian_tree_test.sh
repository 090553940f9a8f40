#!/usr/bin/env bash
# The start and the end of a cached Debian tree's build (tests/support/
# debian_tree.sh), without root or network: what an interrupted build left
# in the cache is removed, the mirror given is taken, and the work directory
# goes when the script ends before storing it.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../../scripts/lib.sh"
. "$here/../support/debian_tree.sh"
cache=$(mktemp -d)
trap 'rm -rf "$cache"' EXIT
failed=0
expect() { # expect WHAT WANTED GOT
    if [ "$2" = "$3" ]; then
        echo "ok: $1"
    else
        echo "FAILED: $1: wanted '$2', got '$3'"
        failed=1
    fi
}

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
