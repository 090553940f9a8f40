#!/usr/bin/env bash
# The browser and Node stage: builds the WebAssembly module, the npm package
# and the page (scripts/build-wasm.sh), compares the module's exact results
# with the native build's, tests the package (node --test) and its tarball,
# and drives Debian's Chromium headless over the page (web/tests).
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/lib.sh
need_packages $BUILD_PACKAGES $WASM_PACKAGES $WEB_TEST_PACKAGES
need_npm

bash scripts/build-wasm.sh
# The native results the module is compared with, and the command whose
# output the page's downloads must equal.
cmake --preset ci >/dev/null
cmake --build --preset ci --target gexo_web_reference gexo_cli

# The tests' npm packages, as the lock file pins them (no browser download:
# playwright-core drives /usr/bin/chromium).
(cd web && npm ci --no-audit --no-fund)
node --test web/npm/test/ web/tests/
