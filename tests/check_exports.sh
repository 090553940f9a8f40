#!/bin/sh
# The shared library must export the function gexo and no other symbol.
set -eu
lib=$1
symbols=$(nm -D --defined-only "$lib" | awk '{print $2 " " $3}' | sort)
echo "$symbols"
[ "$symbols" = "T gexo" ] || { echo "expected exactly 'T gexo'" >&2; exit 1; }
