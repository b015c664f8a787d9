#!/usr/bin/env bash
# The sum check: the real tree passes; a small tree gets one file per case,
# each refused when the SQL it holds calls sum outside the money rules,
# whatever it sums, however it is spelled and whatever the file's ending.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
check="$here/tools/check_sums.py"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

python3 "$check" "$here/src" || { echo "FAIL: the source tree sums bare"; failures=1; }

# file | the code of its line 4 | refused?
cases='
db/kredit/payables.cpp   | "SELECT COALESCE(SUM(jumlah), 0) FROM pembayaran_hutang";                  | yes
db/kredit/payables.cpp   | "SELECT SUM(diterima) FROM pembayaran";                                      | yes
db/point/queries.cpp     | "SELECT COALESCE(SUM(jumlah_point), 0) FROM point_log";                      | yes
db/laporan/detail.cpp    | "SELECT sum(pd.subtotal) FROM penjualan_detail pd";                          | yes
db/laporan/detail.cpp    | "SELECT Sum (pd.jumlah) FROM penjualan_detail pd";                           | yes
db/laporan/detail.cpp    | "SELECT SUM\n(x) FROM t";                                                    | yes
db/laporan/detail.cpp    | "SELECT SUM/* hidden */(x) FROM t";                                          | yes
db/laporan/detail.cpp    | "SELECT \"sum\"(x), [SUM](y), `Sum`(z) FROM t";                              | yes
db/laporan/detail.cpp    | "SELECT q.n FROM (SELECT SUM(a.qty) AS n FROM stok_masuk a) q";              | yes
db/laporan/detail.cpp    | "SELECT SU" "M(x) FROM t";                                                   | yes
db/laporan/detail.cpp    | "SELECT SU" /* joined */ "M(x) FROM t";                                      | yes
db/laporan/detail.cpp    | R"sql(SELECT SUM(x) FROM t)sql";                                             | yes
db/laporan/detail.cpp    | u8"SELECT SUM(x) FROM t";                                                    | yes
db/akuntansi/jurnal.cpp  | fmt::format("SELECT SUM({}) FROM x", col);                                   | yes
db/laporan/laba.cpp      | "SELECT SUM(CASE tipe WHEN 1 THEN nominal ELSE -nominal END) FROM x";        | yes
db/kasir/riwayat.cpp     | "SELECT COALESCE(SUM(pj.total_item), 0) FROM penjualan pj";                  | yes
db/derived/harian.cpp    | "SELECT SUM(pj.status = '"'"'void'"'"') FROM penjualan pj";                  | yes
db/laporan/rows.inc      | "SELECT SUM(x) FROM t";                                                      | yes
db/laporan/rows.hpp      | "SELECT SUM(x) FROM t";                                                      | yes
db/laporan/rows.ipp      | "SELECT SUM(x) FROM t";                                                      | yes
db/laporan/rows.cxx      | "SELECT SUM(x) FROM t";                                                      | yes
db/laporan/rows.sql      | SELECT SUM(x) FROM t;                                                        | yes
db/laporan/laba.cpp      | "SELECT MAX(total_harga), TOTAL(x), checksum(y), summary FROM penjualan";   | no
db/laporan/laba.cpp      | std::int64_t n = 1'"'"'000'"'"'000; auto s = c.sum(); // SUM(x) in a note   | no
db/laporan/laba.cpp      | /* SELECT SUM(x) FROM t */ const char* k = "SELECT 1";                      | no
db/laporan/laba.cpp      | char c = '"'"'"'"'"'; const char* k = "SELECT sum_total FROM t";            | no
db/laporan/laba.cpp      | "SELECT 1" "-- SUM(x) in SQL'"'"'s own note\n";                              | no
db/store/money.h         | "SELECT SUM(({0}) >> 32) FROM x";                                            | no
'
while IFS='|' read -r file code refused; do
  file=$(echo "$file" | xargs) refused=$(echo "$refused" | xargs)
  code=$(echo "$code" | sed 's/^ *//; s/ *$//')
  [ -n "$file" ] || continue
  tree="$work/src"
  rm -rf "$tree"
  mkdir -p "$(dirname "$tree/$file")"
  printf '// A statement.\n\nconstexpr auto kStatement =\n    %s\n' "$code" >"$tree/$file"
  set +e
  out=$(python3 "$check" "$tree")
  rc=$?
  set -e
  if [ "$refused" = yes ]; then
    if [ $rc -ne 1 ] || ! grep -q "^src/$file:4: bare SQL sum" <<<"$out"; then
      echo "FAIL: $file holding $code is not refused (rc $rc): $out"
      failures=1
    fi
  elif [ $rc -ne 0 ]; then
    echo "FAIL: $file holding $code is refused: $out"
    failures=1
  fi
done <<<"$cases"

[ $failures -eq 0 ] && echo "check_sums: ok"
exit $failures
