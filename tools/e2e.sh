#!/usr/bin/env bash
# Runs the browser tests of tests/e2e against the given program, which each
# test file starts itself with --serve on a temporary data folder and port.
# E2E_JOBS test files run side by side (one by default), and beside them the
# shards of the dialog table all at once; once the shards have ended, up to
# E2E_LATE_JOBS files. The tests inside a file run in order. Each file's
# report is printed whole when the file ends.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
exe=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
if [[ ! -x /usr/lib/chromium/chromium-headless-shell ]]; then
  echo "e2e: Chromium's headless shell is missing (bash tools/setup.sh installs it)" >&2
  exit 1
fi
cd "$here"
# The Node.js tools/setup.sh installed into the build tree, if it did, first.
export PATH="$here/.tools/node/bin:$PATH"
export ORVEN_EXE="$exe"

# The tests sell, buy and count "today", and the screens open on today: a day
# that ended during the run would move the rows just made out of view. Every
# file, the program and the browser run in a zone where it is eight in the
# morning when the run starts, so no day ends during it.
hour=$(date -u +%-H)
ahead=$(( ((8 - hour + 12) % 24 + 24) % 24 - 12 ))
if (( ahead > 0 )); then export TZ="Etc/GMT-$ahead"
elif (( ahead < 0 )); then export TZ="Etc/GMT+$(( -ahead ))"
else export TZ="Etc/UTC"; fi

# The shards of the dialog table spend most of their time waiting (for
# answers held back and keys typed at a person's pace); the browser's busy
# loop that slows their page holds a processor only from a control's key
# until what it caused has settled. They run all at once, in a lane of their
# own beside the other files, sharing the menu's screens as they go.
shards=()
for file in tests/e2e/dialog_keys_*.test.mjs; do
  if [[ -f $file ]]; then shards+=("$file"); fi
done
# The longest files start first: a long file started last would run alone at
# the end while the other workers stand idle. The real window's file comes
# last: it types into a window drawn without a graphics card, which a machine
# busy with the heavy files draws too slowly for a barcode scanner's pace.
longest=(clickables window_screens window_text list_screens chrome layout back_office notices figures kasir products master_people purchasing shell label)
last=(window)
files=()
for name in "${longest[@]}"; do
  if [[ -f tests/e2e/$name.test.mjs ]]; then files+=("tests/e2e/$name.test.mjs"); fi
done
for file in tests/e2e/*.test.mjs; do
  name=$(basename "$file" .test.mjs)
  [[ " ${longest[*]} ${last[*]} " == *" $name "* || " ${shards[*]} " == *" $file "* ]] || files+=("$file")
done
lasts=()
for name in "${last[@]}"; do
  if [[ -f tests/e2e/$name.test.mjs ]]; then lasts+=("tests/e2e/$name.test.mjs"); fi
done

reports=$(mktemp -d)
trap 'rm -rf "$reports"' EXIT
export E2E_REPORTS="$reports"

# One file: its report is kept aside and printed under a lock, so the reports
# of files that end together do not interleave.
run_file() {
  local file=$1
  local report="$E2E_REPORTS/$(basename "$file").txt"
  node --test "$file" >"$report" 2>&1 || echo "$file" >>"$E2E_REPORTS/failed"
  flock "$E2E_REPORTS/lock" sh -c 'printf "\n# %s\n" "$1"; cat "$2"' _ "$file" "$report"
}
export -f run_file

export E2E_CLAIMS="$reports/claims"
mkdir "$E2E_CLAIMS"

# The files wait in one queue, the last ones in a queue of their own; each
# worker takes the next file as it becomes free.
printf '%s\n' "${files[@]}" >"$reports/queue"
printf '%s\n' "${lasts[@]}" >"$reports/last"
take() {
  flock "$E2E_REPORTS/queue.lock" sh -c 'f=$(head -n 1 "$1"); [ -n "$f" ] && sed -i 1d "$1"; printf %s "$f"' _ "$1"
}
# A worker runs files from the queue; a late one leaves the last files to
# the first ones, so that the real window's file types beside no more than
# the machine's first lanes.
work() {
  local file
  while file=$(take "$reports/queue") && [[ -n $file ]]; do run_file "$file"; done
  [[ $1 == late ]] && return 0
  while file=$(take "$reports/last") && [[ -n $file ]]; do run_file "$file"; done
}
run_shards() {
  if ((${#shards[@]} > 0)); then
    printf '%s\0' "${shards[@]}" | xargs -0 -n 1 -P "${#shards[@]}" bash -c 'run_file "$1"' _ || true
  fi
}
# The shards hold their processors while they run; once they have ended, the
# processors they leave take files too, up to E2E_LATE_JOBS lanes in all.
lanes=${E2E_JOBS:-1}
late=$(( ${E2E_LATE_JOBS:-$lanes} - lanes ))
{
  run_shards
  for ((i = 0; i < late; i++)); do work late & done
  wait
} &
for ((i = 0; i < lanes; i++)); do work first & done
wait
if [[ -s "$reports/failed" ]]; then
  echo
  echo "e2e: failed in $(wc -l <"$reports/failed") file(s):"
  sed 's/^/  /' "$reports/failed"
  exit 1
fi
echo
echo "e2e: $((${#files[@]} + ${#lasts[@]} + ${#shards[@]})) files passed"
