#!/bin/sh
# The shared library must export the function gexo and no other symbol, and
# depend on nothing but the C and math libraries.
set -eu
lib=$1
symbols=$(nm -D --defined-only "$lib" | awk '{print $2 " " $3}' | sort)
echo "exports: $symbols"
[ "$symbols" = "T gexo" ] || { echo "expected exactly 'T gexo'" >&2; exit 1; }
needed=$(objdump -p "$lib" | awk '$1 == "NEEDED" {print $2}' | sort | tr '\n' ' ')
echo "needs: $needed"
[ "$needed" = "libc.so.6 libm.so.6 " ] || { echo "expected to need libc and libm only" >&2; exit 1; }
