#!/usr/bin/env bash
# Runs the browser tests of tests/e2e against the given program, which each
# test file starts itself with --serve on a temporary data folder and port.
# E2E_JOBS test files run side by side (one by default); the tests inside a
# file run in order.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
exe=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
if [[ ! -x /usr/bin/chromium ]]; then
  echo "e2e: /usr/bin/chromium is missing (bash tools/setup.sh installs it)" >&2
  exit 1
fi
cd "$here"
# The Node.js tools/setup.sh installed into the build tree, if it did, first.
export PATH="$here/.tools/node/bin:$PATH"
ORVEN_EXE="$exe" exec node --test --test-concurrency="${E2E_JOBS:-1}" tests/e2e/*.test.mjs
