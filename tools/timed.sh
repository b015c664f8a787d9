#!/usr/bin/env bash
# Runs one stage of the build or the tests and prints, at its end, how long it
# took: "time: <stage> 2m05s", with "(failed)" when it failed.
set -uo pipefail
stage=$1
shift
start=$SECONDS
"$@"
status=$?
took=$((SECONDS - start))
printf 'time: %s %dm%02ds%s\n' "$stage" $((took / 60)) $((took % 60)) "$( ((status == 0)) || echo ' (failed)')"
exit "$status"
