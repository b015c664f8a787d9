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

# file | the code of its line 4 | refused as a bare sum, a bare product, or not (no)
cases='
db/kredit/payables.cpp   | "SELECT COALESCE(SUM(jumlah), 0) FROM pembayaran_hutang";                 | sum
db/kredit/payables.cpp   | "SELECT SUM(diterima) FROM pembayaran";                                   | sum
db/point/queries.cpp     | "SELECT COALESCE(SUM(jumlah_point), 0) FROM point_log";                   | sum
db/laporan/detail.cpp    | "SELECT sum(pd.subtotal) FROM penjualan_detail pd";                       | sum
db/laporan/detail.cpp    | "SELECT Sum (pd.jumlah) FROM penjualan_detail pd";                        | sum
db/laporan/detail.cpp    | "SELECT SUM\n(x) FROM t";                                                 | sum
db/laporan/detail.cpp    | "SELECT SUM/* hidden */(x) FROM t";                                       | sum
db/laporan/detail.cpp    | "SELECT \"sum\"(x), [SUM](y), `Sum`(z) FROM t";                           | sum
db/laporan/detail.cpp    | "SELECT q.n FROM (SELECT SUM(a.qty) AS n FROM stok_masuk a) q";           | sum
db/laporan/detail.cpp    | "SELECT SU" "M(x) FROM t";                                                | sum
db/laporan/detail.cpp    | "SELECT SU" /* joined */ "M(x) FROM t";                                   | sum
db/laporan/detail.cpp    | R"sql(SELECT SUM(x) FROM t)sql";                                          | sum
db/laporan/detail.cpp    | u8"SELECT SUM(x) FROM t";                                                 | sum
db/akuntansi/jurnal.cpp  | fmt::format("SELECT SUM({}) FROM x", col);                                | sum
db/laporan/laba.cpp      | "SELECT SUM(CASE tipe WHEN 1 THEN nominal ELSE -nominal END) FROM x";     | sum
db/kasir/riwayat.cpp     | "SELECT COALESCE(SUM(pj.total_item), 0) FROM penjualan pj";               | sum
db/derived/harian.cpp    | "SELECT SUM(pj.status = '"'"'void'"'"') FROM penjualan pj";               | sum
db/laporan/rows.inc      | "SELECT SUM(x) FROM t";                                                   | sum
db/laporan/rows.hpp      | "SELECT SUM(x) FROM t";                                                   | sum
db/laporan/rows.ipp      | "SELECT SUM(x) FROM t";                                                   | sum
db/laporan/rows.cxx      | "SELECT SUM(x) FROM t";                                                   | sum
db/laporan/rows.sql      | SELECT SUM(x) FROM t;                                                     | sum
db/laporan/laba.cpp      | "SELECT MAX(total_harga), TOTAL(x), checksum(y), summary FROM penjualan"; | no
db/laporan/laba.cpp      | std::int64_t n = 1'"'"'000'"'"'000; auto s = c.sum(); // SUM(x) in a note | no
db/laporan/laba.cpp      | /* SELECT SUM(x) FROM t */ const char* k = "SELECT 1";                    | no
db/laporan/laba.cpp      | char c = '"'"'"'"'"'; const char* k = "SELECT sum_total FROM t";          | no
db/laporan/laba.cpp      | "SELECT 1" "-- SUM(x) in SQL'"'"'s own note\n";                           | no
db/store/money.h         | "SELECT SUM(({0}) >> 32) FROM x";                                         | no
db/laporan/ringkasan.cpp | "SELECT s.qty * COALESCE(ps.harga_beli, 0) FROM stok_masuk s";            | product
db/laporan/ringkasan.cpp | "SELECT pd.jumlah*pd.harga_jual FROM penjualan_detail pd";                | product
db/laporan/ringkasan.cpp | "SELECT a /* x */ * /* y */ b FROM t";                                    | product
db/laporan/ringkasan.cpp | "SELECT \"jumlah\" * [harga], `a` * b FROM t";                            | product
db/laporan/ringkasan.cpp | "SELECT ?1 * jumlah, jumlah * :harga FROM t";                             | product
db/laporan/ringkasan.cpp | fmt::format("SELECT {} * {} FROM t", qty, price);                         | product
db/laporan/ringkasan.cpp | "SELECT (a + b) * c FROM t";                                              | product
db/laporan/ringkasan.cpp | "SELECT CASE WHEN x THEN a ELSE b END * c FROM t";                        | product
db/laporan/ringkasan.cpp | "SELECT a * -b FROM t";                                                   | product
db/laporan/ringkasan.cpp | "SELECT 2 * a * b FROM t";                                                | product
db/laporan/ringkasan.cpp | "SELECT qty " "* harga FROM t";                                           | product
db/laporan/ringkasan.cpp | R"sql(SELECT a * b FROM t)sql";                                           | product
db/penjualan.h           | "subtotal = harga_jual * jumlah";                                         | product
db/derived/harian.cpp    | "SELECT {sign} * CASE WHEN x THEN y ELSE 0 END";                          | product
db/laporan/rows.sql      | SELECT a * b FROM t;                                                      | product
db/laporan/ringkasan.cpp | "SELECT * FROM t";                                                        | no
db/laporan/ringkasan.cpp | "SELECT COUNT(*), t.*, DISTINCT * FROM t";                                | no
db/laporan/ringkasan.cpp | "INSERT INTO t (a) VALUES (1) RETURNING *";                               | no
db/laporan/ringkasan.cpp | "SELECT x * 1.0 / y, 100 * x, a * -1, 0x10 * b, 1e3 * c FROM t";          | no
db/laporan/ringkasan.cpp | "SELECT '"'"'a * b'"'"' FROM t WHERE k GLOB '"'"'*[^0-9]*'"'"'";          | no
db/laporan/ringkasan.cpp | "SELECT a FROM t -- a * b\n";                                             | no
db/laporan/ringkasan.cpp | /* a * b */ const char* k = "SELECT 1"; int n = a * b;                    | no
host/asset_protocol.cpp  | fmt::format("bytes */{}", size);                                          | no
db/backup/integrity.cpp  | "*** in database main ***";                                               | no
db/store/money.h         | "CAST(({}) * ({}) AS INTEGER)";                                           | no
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
  if [ "$refused" != no ]; then
    if [ $rc -ne 1 ] || ! grep -q "^src/$file:4: bare SQL $refused" <<<"$out"; then
      echo "FAIL: $file holding $code is not refused as a bare $refused (rc $rc): $out"
      failures=1
    fi
  elif [ $rc -ne 0 ]; then
    echo "FAIL: $file holding $code is refused: $out"
    failures=1
  fi
done <<<"$cases"

[ $failures -eq 0 ] && echo "check_sums: ok"
exit $failures
