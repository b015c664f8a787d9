#!/usr/bin/env bash
# The sum check: the real tree passes; a small tree gets one case per kind of
# sum, each allowed or refused as a bare SUM( over money or points is refused.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
check="$here/tools/check_sums.py"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

python3 "$check" "$here/src" || { echo "FAIL: the source tree sums money or points bare"; failures=1; }

# file | the SQL it holds | refused?
cases='
db/point/queries.cpp    | SELECT COALESCE(SUM(jumlah_point), 0) FROM point_log                    | yes
db/kredit/bills.cpp     | SELECT id_ref, SUM(total_refund) AS retur FROM retur_penjualan          | yes
db/laporan/detail.cpp   | SELECT SUM(pd.subtotal) FROM penjualan_detail pd                        | yes
db/akuntansi/jurnal.cpp | SELECT SUM({}) FROM penjualan_detail pd                                 | yes
db/laporan/laba.cpp     | SELECT SUM(CASE tipe WHEN 1 THEN nominal ELSE -nominal END) FROM x      | yes
db/laporan/laba.cpp     | SELECT SUM({cost}) FROM x                                               | yes
db/kasir/riwayat.cpp    | SELECT COALESCE(SUM(pj.total_item), 0) FROM penjualan pj                | no
db/laporan/detail.cpp   | SELECT SUM(pd.jumlah * COALESCE(pd.konversi_copy, 1)) FROM x            | no
db/derived/harian.cpp   | SELECT SUM(pj.status = '"'"'void'"'"') FROM penjualan pj                    | no
db/laporan/detail.cpp   | SELECT SUM(CASE WHEN pd.harga_jual < 1 THEN 1 ELSE 0 END) FROM x        | no
db/laporan/ringkasan.cpp| SELECT COALESCE(SUM(pd.hpp_estimasi),0) FROM x                          | no
db/store/money.h        | SELECT SUM(({0}) >> 32) FROM x                                          | no
db/laporan/laba.cpp     | SELECT MAX(total_harga) FROM penjualan                                  | no
'
while IFS='|' read -r file sql refused; do
  file=$(echo "$file" | xargs) refused=$(echo "$refused" | xargs)
  sql=$(echo "$sql" | sed 's/^ *//; s/ *$//')
  [ -n "$file" ] || continue
  tree="$work/src"
  rm -rf "$tree"
  mkdir -p "$(dirname "$tree/$file")"
  printf '// A statement.\n\nconstexpr const char* kStatement =\n    "%s";\n' "$sql" >"$tree/$file"
  set +e
  out=$(python3 "$check" "$tree")
  rc=$?
  set -e
  if [ "$refused" = yes ]; then
    if [ $rc -ne 1 ] || ! grep -q "^src/$file:4: bare SUM(" <<<"$out"; then
      echo "FAIL: $file holding $sql is not refused (rc $rc): $out"
      failures=1
    fi
  elif [ $rc -ne 0 ]; then
    echo "FAIL: $file holding $sql is refused: $out"
    failures=1
  fi
done <<<"$cases"

[ $failures -eq 0 ] && echo "check_sums: ok"
exit $failures
