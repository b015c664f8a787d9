#!/bin/sh
# Runs CTest in a build folder (the arguments after the first two are
# CTest's) with the timings this machine measured last time, kept beside the
# compiler's cache: CTest starts the longest tests first only by timings it
# measured in that folder, and a fresh clone has none, so its long suites of
# few cases started last and ran alone at the end (KilledCsvImport ended the
# sanitizer stage 2 minutes after the rest). Without kept timings CTest goes
# by each suite's number of cases.
# Usage: ctest_costs.sh BUILD_DIR NAME [CTEST ARGUMENTS...]
build=$1
name=$2
shift 2
kept=${XDG_CACHE_HOME:-$HOME/.cache}/orven-pos/ctest-costs-$name.txt
data=$build/Testing/Temporary/CTestCostData.txt
if [ ! -s "$data" ] && [ -s "$kept" ]; then
  mkdir -p "$(dirname "$data")" && cp "$kept" "$data"
fi
(cd "$build" && ctest "$@")
status=$?
if [ -s "$data" ]; then
  mkdir -p "$(dirname "$kept")" && cp "$data" "$kept.part" && mv "$kept.part" "$kept"
fi
exit $status
