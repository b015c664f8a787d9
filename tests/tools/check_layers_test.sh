#!/usr/bin/env bash
# The layer check on small trees the compiler reads: one case per kind of
# include, each allowed or refused as the order base < platform < codec <
# store < areas < app < host < main (and the tests' and benchmarks' places)
# says, whatever its spelling; then one case per shape of the areas' includes,
# a cycle refused. The real tree is checked after the build, by the CTest
# LayerCheck.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
check="$here/tools/check_layers.py"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
root="$work/root"
build="$work/build"

# A fresh tree with an empty entry (so a header has a command to be read with),
# every source of it listed in the build's compile_commands.json.
fresh_tree() {
  rm -rf "$root" "$build"
  mkdir -p "$root/src/base" "$root/tests/base" "$root/bench/base" "$build"
  : >"$root/src/main.cpp"
}
finish_tree() {
  (cd "$root" && find src tests bench -name '*.cpp' | sort) | python3 -c '
import json, sys
root, build = sys.argv[1], sys.argv[2]
flags = ["c++", "-std=c++20", "-I" + root + "/src", "-I" + root + "/tests", "-I" + root + "/bench"]
print(json.dumps([{"directory": build, "file": root + "/" + f, "command": " ".join(flags + ["-o", f + ".o", "-c", root + "/" + f])}
                  for f in sys.stdin.read().split()]))' "$root" "$build" >"$build/compile_commands.json"
}
# Writes an empty header where one is included, unless the file is there.
ensure_file() {
  mkdir -p "$(dirname "$root/$1")"
  [ -e "$root/$1" ] || printf '#pragma once\n' >"$root/$1"
}
run_check() {
  set +e
  out=$(python3 "$check" "$build" "$root" 2>&1)
  rc=$?
  set -e
}

# file | the file it includes | spelling of the include | refused?
cases='
src/base/result.h                  | src/base/log.h                     | quote     | no
src/platform/fd.h                  | src/base/result.h                  | quote     | no
src/platform/fd.h                  | src/db/store/database.h            | quote     | yes
src/db/codec/zip.h                 | src/platform/fd.h                  | quote     | no
src/db/codec/zip.h                 | src/db/store/database.h            | quote     | yes
src/db/codec/zip.cpp               | src/db/store/database.h            | continued | yes
src/db/store/database.cpp          | src/db/codec/unicode_text.h        | quote     | no
src/db/store/own_files.cpp         | src/app/actor_ticket.h             | quote     | yes
src/db/store/migrations.cpp        | src/db/fifo.h                      | quote     | yes
src/db/store/migrations.cpp        | src/db/fifo.h                      | macro     | yes
src/db/store/task.cpp              | src/db/kasir.h                     | dots      | yes
src/db/store/connection.cpp        | src/db/derived/derived_data.h      | quote     | yes
src/db/store/connection.cpp        | src/db/derived/derived_data.hpp    | angle     | yes
src/db/kasir/checkout.cpp          | src/db/store/task.h                | quote     | no
src/db/kasir/checkout.cpp          | src/db/store/task.h                | angle     | no
src/db/kasir/checkout.cpp          | src/db/fifo.h                      | quote     | no
src/db/kasir.h                     | src/app/dispatcher.h               | quote     | yes
src/db/kasir.h                     | src/app/dispatcher.h               | angle     | yes
src/app/startup.cpp                | src/db/schema.h                    | quote     | no
src/app/startup.cpp                | src/host/bridge.h                  | quote     | yes
src/host/bridge.cpp                | src/app/dispatcher.h               | quote     | no
src/main.cpp                       | src/host/window.h                  | quote     | no
src/base/log.cpp                   | src/platform/fd.h                  | quote     | yes
src/base/log.cpp                   | src/platform/fd.inc                | macro     | yes
src/db/store/task.cpp              | src/somewhere/else.h               | quote     | yes
src/db/kasir/checkout.cpp          | tests/test_support/test_db.h       | quote     | yes
tests/db/kasir/checkout_test.cpp   | src/db/fifo.h                      | quote     | no
tests/db/kasir/checkout_test.cpp   | src/app/dispatcher.h               | quote     | no
tests/db/kasir/checkout_test.cpp   | src/app/startup.h                  | quote     | yes
tests/db/kasir/checkout_test.cpp   | src/host/bridge.h                  | angle     | yes
tests/db/kasir/checkout_test.cpp   | tests/test_support/test_db.h       | quote     | no
tests/db/kasir/checkout_test.cpp   | tests/db/fifo/fifo_fixture.h       | quote     | no
tests/db/kasir/checkout_test.cpp   | tests/app/app_fixture.h            | quote     | yes
tests/db/store/task_test.cpp       | src/db/schema.h                    | quote     | no
tests/db/codec/zip_test.cpp        | src/db/store/database.h            | quote     | yes
tests/base/result_test.cpp         | src/platform/fd.h                  | dots      | yes
tests/base/result_test.cpp         | tests/test_support/temp_dir.h      | quote     | no
tests/app/dispatcher_test.cpp      | bench/bench_support/shop.h         | quote     | no
tests/e2e/update_build_main.cpp    | src/host/run_app.h                 | quote     | no
tests/test_support/program.cpp     | src/host/bridge.h                  | quote     | no
tests/test_support/program.cpp     | tests/db/kasir/kasir_fixture.h     | quote     | yes
bench/kasir_bench.cpp              | src/app/dispatcher.h               | quote     | no
bench/kasir_bench.cpp              | bench/bench_support/shop.h         | quote     | no
bench/kasir_bench.cpp              | src/host/bridge.h                  | quote     | yes
bench/kasir_bench.cpp              | tests/test_support/temp_dir.h      | quote     | yes
bench/report/main.cpp              | bench/report/bridge.h              | quote     | no
bench/bench_support/shop.cpp       | src/db/kasir.h                     | quote     | no
bench/bench_support/shop.cpp       | tests/test_support/temp_dir.h      | quote     | yes
'
while IFS='|' read -r file include spelling refused; do
  file=$(echo "$file" | xargs) include=$(echo "$include" | xargs)
  spelling=$(echo "$spelling" | xargs) refused=$(echo "$refused" | xargs)
  [ -n "$file" ] || continue
  fresh_tree
  ensure_file "$include"
  name=${include#*/}
  case $spelling in
    quote) line="#include \"$name\"" ;;
    angle) line="#include <$name>" ;;
    macro) line="#define ORVEN_WHERE \"$name\""$'\n'"#include ORVEN_WHERE" ;;
    dots) line="#include \"base/../$name\"" ;;
    continued) line="#include \\"$'\n'"\"$name\"" ;;
  esac
  mkdir -p "$(dirname "$root/$file")"
  printf '#include <vector>\n\n%s\n' "$line" >"$root/$file"
  finish_tree
  run_check
  if [ "$refused" = yes ]; then
    if [ $rc -ne 1 ] || ! grep -q "^$file: includes $include:" <<<"$out"; then
      echo "FAIL: $file including $include ($spelling) is not refused (rc $rc): $out"
      failures=1
    fi
  elif [ $rc -ne 0 ]; then
    echo "FAIL: $file including $include ($spelling) is refused: $out"
    failures=1
  fi
done <<<"$cases"

# includes among the areas (file>included, under src/db) | refused as a cycle of?
area_cases='
kasir/checkout.cpp>fifo.h fifo/layers.cpp>stok.h                 | -
kasir/checkout.cpp>kasir.h kasir.h>fifo.h                         | -
fifo/layers.cpp>stok.h stok/adjust.cpp>fifo.h                     | fifo, stok
fifo.h>stok.h stok.h>fifo.h                                       | fifo, stok
retur.h>transaksi.h transaksi/void.cpp>retur.h                    | retur, transaksi
kasir.cpp>fifo.h fifo/layers.cpp>stok.h stok/kartu.cpp>kasir.h    | fifo, kasir, stok
kasir.cpp>derived/list.h fifo.cpp>derived/list.h derived/a.cpp>text_rules.h | -
schema.cpp>backup.h backup/restore.cpp>store/migrations.h         | -
'
while IFS='|' read -r edges cycle; do
  edges=$(echo "$edges" | xargs) cycle=$(echo "$cycle" | xargs)
  [ -n "$edges" ] || continue
  fresh_tree
  for edge in $edges; do
    from=src/db/${edge%>*} to=src/db/${edge#*>}
    ensure_file "$to"
    mkdir -p "$(dirname "$root/$from")"
    [ -e "$root/$from" ] || printf '#pragma once\n' >"$root/$from"
    printf '#include "%s"\n' "${to#src/}" >>"$root/$from"
  done
  finish_tree
  run_check
  if [ "$cycle" = - ]; then
    if [ $rc -ne 0 ]; then
      echo "FAIL: the areas $edges are refused: $out"
      failures=1
    fi
  elif [ $rc -ne 1 ] || ! grep -qx "areas in a cycle: $cycle" <<<"$out"; then
    echo "FAIL: the areas $edges are not refused as the cycle $cycle (rc $rc): $out"
    failures=1
  fi
done <<<"$area_cases"

[ $failures -eq 0 ] && echo "check_layers: ok"
exit $failures
