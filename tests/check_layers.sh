#!/bin/sh
# Each layer includes its own headers and those of the layers below it, and
# nothing else of the library's private headers (src/LAYER/...):
#   core                <- text, platform/posix, platform/windows, simd <- cpp
#   the public headers (include/) <- tools, python, examples
set -eu
root=$1
cd "$root"
status=0
allowed() { # a source folder -> the private layers it may include
    case $1 in
    src/core*) echo "core" ;;
    src/text*) echo "core text" ;;
    src/platform/windows*) echo "core text" ;;
    src/platform/*) echo "core" ;;
    src/simd*) echo "core simd" ;;
    src/cpp*) echo "core text simd cpp" ;;
    *) echo "" ;; # include/, tools/, python/, examples/: public headers only
    esac
}
for f in $(git ls-files 'include/*' 'src/*' 'tools/*' 'python/*' 'examples/*' |
    grep -E '\.(c|cc|cpp|h|hpp)$'); do
    ok=$(allowed "$f")
    # Quoted includes that name a private layer folder.
    grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]+"(core|text|simd|cpp|platform)/' "$f" |
        while IFS= read -r line; do
            layer=$(echo "$line" | sed -E 's/.*include[[:space:]]+"([a-z]+)\/.*/\1/')
            case " $ok " in
            *" $layer "*) ;;
            *) echo "$f:$line: includes the private layer '$layer'"; echo x >>"${TMPDIR:-/tmp}/gexo-layers.$$" ;;
            esac
        done
    # A private header reached by a relative path instead of its layer name.
    if grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]+"\.\./' "$f"; then
        echo "$f: includes by a relative path"
        echo x >>"${TMPDIR:-/tmp}/gexo-layers.$$"
    fi
done
if [ -e "${TMPDIR:-/tmp}/gexo-layers.$$" ]; then
    rm -f "${TMPDIR:-/tmp}/gexo-layers.$$"
    exit 1
fi
echo "every layer includes only downward"
