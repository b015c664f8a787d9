#!/usr/bin/env bash
# Runs one stage of the build or the tests and prints, at its end, how long it
# took and how many of the machine's processors were busy on average meanwhile
# (read from /proc/stat, so a browser's processes that no one waits for count
# too): "time: <stage> 2m05s, 5.3 of 8 processors busy", with "(failed)" when
# it failed. A stage well below the machine's processors is waiting, not
# computing.
set -uo pipefail
stage=$1
shift
# The processors' busy and total time so far, in clock ticks: the first line
# of /proc/stat ("cpu user nice system idle iowait irq softirq steal ...").
ticks() { awk '$1 == "cpu" { t = 0; for (i = 2; i <= 9; i++) t += $i; print t - $5 - $6, t; exit }' /proc/stat 2>/dev/null; }
read -r busy0 total0 < <(ticks)
start=$SECONDS
"$@"
status=$?
took=$((SECONDS - start))
read -r busy1 total1 < <(ticks)
cpus=$(nproc)
busy=$(awk -v b=$((${busy1:-0} - ${busy0:-0})) -v t=$((${total1:-0} - ${total0:-0})) -v n="$cpus" \
  'BEGIN { printf "%.1f", (t > 0 ? n * b / t : 0) }')
printf 'time: %s %dm%02ds, %s of %s processors busy%s\n' "$stage" $((took / 60)) $((took % 60)) "$busy" "$cpus" \
  "$( ((status == 0)) || echo ' (failed)')"
exit "$status"
