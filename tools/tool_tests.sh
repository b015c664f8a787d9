#!/usr/bin/env bash
# Runs the scripts' own tests (tests/tools/*_test.sh) side by side: each
# compiles its cases four at a time between steps that hold one processor,
# so one after another they left most of the machine idle. Each script's
# report is printed whole, in the scripts' order, once all have ended.
set -uo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
reports=$(mktemp -d)
trap 'rm -rf "$reports"' EXIT
tests=("$here"/tests/tools/*_test.sh)
for t in "${tests[@]}"; do
  name=$(basename "$t")
  { bash "$t" >"$reports/$name.txt" 2>&1 || echo "$name" >>"$reports/failed"; } &
done
wait
for t in "${tests[@]}"; do cat "$reports/$(basename "$t").txt"; done
if [[ -s $reports/failed ]]; then
  echo "tool tests: failed in $(wc -l <"$reports/failed") script(s):"
  sed 's/^/  /' "$reports/failed"
  exit 1
fi
