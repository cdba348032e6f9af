#!/usr/bin/env bash
# The page's idle CPU with 200 clones against none, in Chromium over the
# page's end-to-end server (the window's WebKit is measured apart): see
# bench/page_idle.mjs.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD:-build/default}
[[ -x $build/tests/e2e/e2e_page_server ]] || { echo "compare-page-idle: $build/tests/e2e/e2e_page_server is not built" >&2; exit 1; }
command -v chromium >/dev/null || { echo "compare-page-idle: chromium is missing" >&2; exit 1; }
node bench/page_idle.mjs "$build" 20 3
