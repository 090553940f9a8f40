#!/usr/bin/env bash
# Builds the WebAssembly module with Debian's emscripten, and around it the npm
# package (build/wasm/web/npm) and the offline page (build/wasm/web/page).
# Installs what it needs first. Arguments go to the build (e.g. --target).
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/lib.sh
need_packages $WASM_PACKAGES
# emscripten's optimiser loads acorn from Debian's Node modules (the presets
# set this too; here for a configure from scratch).
export NODE_PATH=/usr/share/nodejs
cmake --preset wasm >/dev/null
cmake --build --preset wasm "$@"
echo "npm package: build/wasm/web/npm   page: build/wasm/web/page/index.html"
