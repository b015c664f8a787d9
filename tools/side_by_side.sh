#!/usr/bin/env bash
# Runs two commands at once: the first in front, its output shown as it comes;
# the second beside it at a lower priority, so that it mostly takes the
# processors the first leaves idle and slows the first little, its output kept
# and printed whole once both have ended. Fails when either fails, and says
# which.
#
#   side_by_side.sh FRONT BESIDE
#
# The priority is lowered by 10, not the lowest: a stage beside that got no
# processor for seconds while the front one filled them all would run into
# its own tests' waits.
set -uo pipefail
front=$1
beside=$2
out=$(mktemp)
trap 'rm -f "$out"' EXIT
nice -n 10 bash -c "$beside" >"$out" 2>&1 &
beside_pid=$!
bash -c "$front"
front_status=$?
wait "$beside_pid"
beside_status=$?
echo
cat "$out"
((front_status == 0)) || echo "side by side: failed in front: $front"
((beside_status == 0)) || echo "side by side: failed beside: $beside"
((front_status == 0 && beside_status == 0))
