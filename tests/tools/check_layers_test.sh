#!/usr/bin/env bash
# The layer check: the real tree passes; a small tree gets one case per kind
# of include, each allowed or refused as the order base < platform < codec <
# store < areas < app < host < main says.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
check="$here/tools/check_layers.py"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

python3 "$check" "$here/src" || { echo "FAIL: the source tree includes a higher layer"; failures=1; }

# file | its include | refused?
cases='
base/result.h          | base/log.h                  | no
platform/fd.h          | base/result.h               | no
platform/fd.h          | db/store/database.h         | yes
db/codec/zip.h         | platform/fd.h               | no
db/codec/zip.h         | db/store/database.h         | yes
db/store/database.cpp  | db/codec/unicode_text.h     | no
db/store/own_files.cpp | app/actor_ticket.h          | yes
db/store/migrations.cpp| db/fifo.h                   | yes
db/store/connection.cpp| db/derived/derived_data.h   | yes
db/kasir/checkout.cpp  | db/store/task.h             | no
db/kasir/checkout.cpp  | db/fifo.h                   | no
db/kasir.h             | app/dispatcher.h            | yes
app/startup.cpp        | db/schema.h                 | no
app/startup.cpp        | host/bridge.h               | yes
host/bridge.cpp        | app/dispatcher.h            | no
main.cpp               | host/window.h               | no
base/log.cpp           | platform/fd.h               | yes
db/store/task.cpp      | somewhere/else.h            | yes
'
while IFS='|' read -r file include refused; do
  file=$(echo "$file" | xargs) include=$(echo "$include" | xargs) refused=$(echo "$refused" | xargs)
  [ -n "$file" ] || continue
  tree="$work/src"
  rm -rf "$tree"
  mkdir -p "$(dirname "$tree/$file")"
  printf '#include <vector>\n\n#include "%s"\n' "$include" >"$tree/$file"
  set +e
  out=$(python3 "$check" "$tree")
  rc=$?
  set -e
  if [ "$refused" = yes ]; then
    if [ $rc -ne 1 ] || ! grep -q "^src/$file:3: includes $include" <<<"$out"; then
      echo "FAIL: $file including $include is not refused (rc $rc): $out"
      failures=1
    fi
  elif [ $rc -ne 0 ]; then
    echo "FAIL: $file including $include is refused: $out"
    failures=1
  fi
done <<<"$cases"

[ $failures -eq 0 ] && echo "check_layers: ok"
exit $failures
