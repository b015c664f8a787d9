#!/usr/bin/env bash
# The layer check on small trees the compiler builds: one case per kind of
# include, each allowed or refused as the order base < platform < codec <
# store < areas < app < host < main (and the tests' and benchmarks' places)
# says, whatever its spelling, the sanitizer build's own included; one case
# per kind of call through a declaration of its own, read in the objects; one
# case per shape of the areas' includes and calls against their order. The
# real tree is checked after each build, by the CTest LayerCheck.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
check="$here/tools/check_layers.py"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
# Each case is a tree of its own ($work/N/root, built in $work/N/build); all
# are compiled at once and checked side by side, then held to what each
# expects.
n=0

# A fresh tree with an empty entry (so a header has a command to be read with)
# and the areas' order of the area cases.
fresh_tree() {
  n=$((n + 1))
  root="$work/$n/root" build="$work/$n/build"
  mkdir -p "$root/src/base" "$root/src/db" "$root/tests/base" "$root/bench/base" "$build"
  : >"$root/src/main.cpp"
  printf '%s\n' '# lowest first' 'shared: text_rules derived' 'stock: stok' 'batches: fifo' \
    'sales: kasir transaksi # two beside each other' 'returns: retur' 'backups: backup' 'top: schema' \
    >"$root/src/db/area_order.txt"
}
# Every source of the tree listed in the build's compile_commands.json, its
# compile queued; flavour "sanitizer" builds as the sanitizer build does, and
# the files named in $batch are compiled as one unity batch.
finish_tree() {
  local flavour=${1:-normal}
  (cd "$root" && find src tests bench -name '*.cpp' | sort) | python3 -c '
import json, os, shlex, sys
root, build, flavour, batch, queue = sys.argv[1:6]
flags = ["c++", "-std=c++20", "-w", "-I" + root + "/src", "-I" + root + "/tests", "-I" + root + "/bench"]
if flavour == "sanitizer":
    flags.append("-fsanitize=address")
files, members = sys.stdin.read().split(), batch.split()
compiles = [(root + "/" + f, f + ".o") for f in files if f not in members]
if members:
    unity = build + "/CMakeFiles/t.dir/Unity/unity_0_cxx.cxx"
    os.makedirs(os.path.dirname(unity))
    with open(unity, "w") as out:
        out.writelines(f"#include \"{root}/{m}\"\n" for m in members)
    compiles.append((unity, "unity_0.o"))
entries = [{"directory": build, "file": f, "command": " ".join(flags + ["-o", o, "-c", f])} for f, o in compiles]
with open(build + "/compile_commands.json", "w") as out:
    json.dump(entries, out)
with open(queue, "a") as out:
    for (f, o), e in zip(compiles, entries):
        os.makedirs(os.path.dirname(os.path.join(build, o)), exist_ok=True)
        out.write("cd " + shlex.quote(build) + " && " + e["command"] + "\n")
' "$root" "$build" "$flavour" "${batch:-}" "$work/compiles"
}
# What case $n expects: "pass", or a fault matched as a regular expression
# ("re") or as it is written ("fixed"); then what the case is.
expect() {
  printf '%s\t%s\t%s\t%s\n' "$n" "$1" "$2" "$3" >>"$work/expected"
}
# Writes an empty header where one is included, unless the file is there.
ensure_file() {
  mkdir -p "$(dirname "$root/$1")"
  [ -e "$root/$1" ] || printf '#pragma once\n' >"$root/$1"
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
src/db/store/connection.cpp        | src/db/derived/derived_data.h      | sanitizer | yes
src/db/kasir/checkout.cpp          | src/app/dispatcher.h               | sanitizer | yes
src/db/kasir/checkout.cpp          | src/db/store/task.h                | sanitizer | no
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
    sanitizer) line="#ifdef __SANITIZE_ADDRESS__"$'\n'"#include \"$name\""$'\n'"#endif" ;;
  esac
  mkdir -p "$(dirname "$root/$file")"
  printf '#include <cstddef>\n\n%s\n' "$line" >"$root/$file"
  if [ "$spelling" = sanitizer ]; then finish_tree sanitizer; else finish_tree; fi
  if [ "$refused" = yes ]; then
    expect re "^$file: includes $include:" "$file including $include ($spelling) refused"
  else
    expect pass - "$file including $include ($spelling) allowed"
  fi
done <<<"$cases"

# A call through a declaration of the caller's own, no include: the caller
# calls ext_fn(), defined in the other file; refused as where they stand says.
# file that calls | file that defines it | refused?
call_cases='
src/db/store/task.cpp              | src/db/kasir/checkout.cpp          | yes
src/db/store/task.cpp              | src/db/codec/zip.cpp               | no
src/base/log.cpp                   | src/platform/fd.cpp                | yes
src/db/kasir/checkout.cpp          | src/db/fifo/layers.cpp             | no
src/db/fifo/layers.cpp             | src/db/kasir/checkout.cpp          | yes
src/db/kasir/checkout.cpp          | src/db/transaksi/post.cpp          | yes
src/db/kasir/checkout.cpp          | src/app/startup.cpp                | yes
src/db/kasir/checkout.cpp          | tests/test_support/temp_dir.cpp    | yes
tests/db/kasir/checkout_test.cpp   | src/app/dispatcher.cpp             | no
tests/db/kasir/checkout_test.cpp   | src/app/startup.cpp                | yes
tests/db/kasir/checkout_test.cpp   | tests/app/app_fixture.cpp          | yes
bench/kasir_bench.cpp              | src/app/dispatcher.cpp             | no
bench/kasir_bench.cpp              | src/host/bridge.cpp                | yes
'
while IFS='|' read -r caller definer refused; do
  caller=$(echo "$caller" | xargs) definer=$(echo "$definer" | xargs) refused=$(echo "$refused" | xargs)
  [ -n "$caller" ] || continue
  fresh_tree
  mkdir -p "$(dirname "$root/$caller")" "$(dirname "$root/$definer")"
  printf 'int ext_fn();\nint own_fn() { return ext_fn(); }\n' >"$root/$caller"
  printf 'int ext_fn() { return 1; }\n' >"$root/$definer"
  finish_tree
  if [ "$refused" = yes ]; then
    expect re "^$caller: references ext_fn(), defined in $definer: " "$caller calling into $definer refused"
  else
    expect pass - "$caller calling into $definer allowed"
  fi
done <<<"$call_cases"

# The tests' own namespace defined in src/: an inline definition of a
# function the tests define, declared `used` as the own path's friend is, is
# emitted and refused; the tests' and the benchmarks' own definitions pass.
for definer in src/db/kasir/checkout.cpp tests/test_support/own_path.cpp bench/bench_support/shop.cpp; do
  fresh_tree
  mkdir -p "$(dirname "$root/$definer")"
  printf 'namespace orven::test { [[gnu::used]] int own_path(int); }\nnamespace orven::test { inline int own_path(int x) { return x; } }\n' >"$root/$definer"
  finish_tree
  case $definer in
    src/*) expect fixed "$definer: defines orven::test::own_path(int), which the program may not define" "the tests' friend defined in $definer refused" ;;
    *) expect pass - "the tests' friend defined in $definer allowed" ;;
  esac
done

# The same call of the store into an area, both in one unity batch: resolved
# inside one object, so the batch itself is refused.
fresh_tree
mkdir -p "$root/src/db/store" "$root/src/db/kasir"
printf 'int ext_fn();\nint own_fn() { return ext_fn(); }\n' >"$root/src/db/store/task.cpp"
printf 'int ext_fn() { return 1; }\n' >"$root/src/db/kasir/checkout.cpp"
batch="src/db/kasir/checkout.cpp src/db/store/task.cpp" finish_tree
expect re "^src/db/ (2 sources): one object holds sources of more than one place" \
  "a unity batch of the store and an area refused"

# Includes and calls among the areas (file>included under src/db, or
# file~defining file for a call), against the tree's order: shared (text_rules
# derived) < stok < fifo < kasir, transaksi < retur < backup < schema.
# edges | the fault expected, or - when none
area_cases='
kasir/checkout.cpp>fifo.h fifo/layers.cpp>stok.h                 | -
kasir/checkout.cpp>kasir.h kasir.h>fifo.h                         | -
kasir.cpp>derived/list.h fifo.cpp>derived/list.h                  | -
schema.cpp>backup.h backup/restore.cpp>store/migrations.h         | -
fifo/layers.cpp>stok.h stok/adjust.cpp>fifo.h                     | src/db/stok/adjust.cpp: includes src/db/fifo.h: the area fifo stands above stok
fifo.h>stok.h stok.h>fifo.h                                       | src/db/stok.h: includes src/db/fifo.h: the area fifo stands above stok
retur.h>transaksi.h transaksi/void.cpp>retur.h                    | src/db/transaksi/void.cpp: includes src/db/retur.h: the area retur stands above transaksi
kasir/checkout.cpp>transaksi.h                                    | src/db/kasir/checkout.cpp: includes src/db/transaksi.h: the area transaksi stands beside kasir
derived/a.cpp>text_rules.h                                        | src/db/derived/a.cpp: includes src/db/text_rules.h: the area text_rules stands beside derived
text_rules.cpp>stok.h                                             | src/db/text_rules.cpp: includes src/db/stok.h: the area stok stands above text_rules
point.cpp>text_rules.h                                            | src/db/point.cpp: includes src/db/text_rules.h: the area point stands on no rung
stok/kartu.cpp~fifo/layers.cpp                                    | src/db/stok/kartu.cpp: references ext_fn(), defined in src/db/fifo/layers.cpp: the area fifo stands above stok
fifo/layers.cpp~stok/kartu.cpp                                    | -
'
while IFS='|' read -r edges expected; do
  edges=$(echo "$edges" | xargs) expected=$(echo "$expected" | xargs)
  [ -n "$edges" ] || continue
  fresh_tree
  for edge in $edges; do
    if [[ $edge == *'~'* ]]; then
      from=src/db/${edge%~*} to=src/db/${edge#*~}
      mkdir -p "$(dirname "$root/$from")" "$(dirname "$root/$to")"
      printf 'int ext_fn();\nint own_fn() { return ext_fn(); }\n' >"$root/$from"
      printf 'int ext_fn() { return 1; }\n' >"$root/$to"
      continue
    fi
    from=src/db/${edge%>*} to=src/db/${edge#*>}
    ensure_file "$to"
    mkdir -p "$(dirname "$root/$from")"
    [ -e "$root/$from" ] || printf '#pragma once\n' >"$root/$from"
    printf '#include "%s"\n' "${to#src/}" >>"$root/$from"
  done
  finish_tree
  if [ "$expected" = - ]; then
    expect pass - "the areas $edges allowed"
  else
    expect fixed "$expected" "the areas $edges refused"
  fi
done <<<"$area_cases"

# Build every tree, then check them side by side.
xargs -P 4 -I{} sh -c '{}' <"$work/compiles"
cut -f1 "$work/expected" | xargs -P 4 -I{} sh -c \
  'python3 "$1" "$2/$3/build" "$2/$3/root" >"$2/$3/out" 2>&1; echo $? >"$2/$3/rc"' _ "$check" "$work" {}
while IFS=$'\t' read -r case mode pattern what; do
  out=$(cat "$work/$case/out") rc=$(cat "$work/$case/rc")
  case $mode in
    pass) [ "$rc" -eq 0 ] || { echo "FAIL: $what, yet it is refused (rc $rc): $out"; failures=1; } ;;
    re) { [ "$rc" -eq 1 ] && grep -q -- "$pattern" <<<"$out"; } || { echo "FAIL: $what, yet (rc $rc): $out"; failures=1; } ;;
    fixed) { [ "$rc" -eq 1 ] && grep -qF -- "$pattern" <<<"$out"; } || { echo "FAIL: $what, yet (rc $rc): $out"; failures=1; } ;;
  esac
done <"$work/expected"

[ $failures -eq 0 ] && echo "check_layers: ok"
exit $failures
