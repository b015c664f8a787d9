// A period's journal: the sale and return legs walk their timestamp indexes,
// and the bounded text yields exactly the rows of the unbounded one under the
// statements' day filter, whatever form the stored timestamps take.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <regex>

#include "db/akuntansi.h"
#include "test_support/report_fixture.h"
#include "test_support/test_db.h"

namespace orven::db {
namespace {

using Rows = std::vector<std::string>;

Rows read_rows(Db& db, const std::string& journal, std::vector<SqlValue> values, const AccountingPeriod& p) {
  Query q = db.query_uncached(
      "SELECT quote(j.tgl), quote(j.ref), quote(j.sumber), quote(j.ket), quote(j.akun), quote(j.debit), "
      "quote(j.kredit) FROM (" +
      journal +
      ") j WHERE substr(j.tgl,1,10) >= ? AND substr(j.tgl,1,10) <= ? "
      "ORDER BY j.tgl, j.ref, j.sumber, j.ket, j.akun, j.debit, j.kredit");
  values.emplace_back(p.start);
  values.emplace_back(p.end);
  bind_values(q, values);
  Rows rows;
  while (q.step()) {
    std::string row;
    for (int i = 0; i < 7; ++i) row += q.text(i) + "|";
    rows.push_back(row);
  }
  return rows;
}

void seed_odd_timestamps(Db& db) {
  const char* stamps[] = {"2025-02-28",   "2025-02-28T23:59:59", "2025-02-28 23:59:59.999",
                          "2025-03",      "2025-03-01 00:00:00", "2025-01-31T23:00:00",
                          "2025-02-01",   "2025-02-1",           "2025-02-19 10:00:00",
                          "2025-02-1:00", "2025-02-28Z",         "2025"};
  int n = 0;
  for (const char* stamp : stamps) {
    ++n;
    std::string id = fmt::format("ODD-{}", n);
    test::insert_sale(db, {id, stamp, 1, 1, 1000 * n});
    db.query("UPDATE penjualan SET kredit = ?2, bayar = ?3 WHERE id_penjualan = ?1")
        .bind_all(id, n % 2, n % 2 ? 100 * n : 1000 * n)
        .run();
    db.query(
          "INSERT INTO penjualan_detail (id_penjualan, id_produk, id_satuan, harga_jual, jumlah, subtotal, "
          "konversi_copy, harga_beli_copy, hpp_fifo, is_bonus) VALUES (?1, 1, 1, ?2, 1, ?2, 1, ?3, NULL, 0)")
        .bind_all(id, 1000 * n, 300 * n)
        .run();
    db.query(
          "INSERT INTO retur_penjualan (no_retur, id_penjualan, total_refund, total_hpp, total_hpp_fifo, id_user, "
          "status, created_at, updated_at) VALUES (?1, ?2, ?3, ?4, NULL, 1, 'selesai', ?5, ?5)")
        .bind_all(fmt::format("RTR-ODD-{}", n), id, 100 * n, 30 * n, stamp)
        .run();
  }
  // Numbers written into the timestamp are kept as text by its column, so
  // they compare as text on both sides.
  db.exec("UPDATE penjualan SET created_at = 20241 WHERE id_penjualan = 'ODD-12'");
  db.exec("UPDATE retur_penjualan SET created_at = 2024.5 WHERE no_retur = 'RTR-ODD-12'");
}

TEST(AkuntansiPeriode, TheBoundedJournalHasTheSameRows) {
  test::TestDb t;
  test::seed_report_fixture(t.db());
  seed_odd_timestamps(t.db());
  const AccountingPeriod periods[] = {
      {"2025-02-01", "2025-02-28"}, {"2025-02-28", "2025-02-28"}, {"2025-02-19", "2025-02-19"},
      {"2025-01-01", "2025-12-31"}, {"2025-03-01", "2025-03-31"}, {"2025-02-01", "2025-02-01"},
      {"2024-01-01", "2024-12-31"}, {"2025-02-10", "2025-02-19"}, {"2024-01-01", "2025-12-31"},
      {"2023-01-01", "2026-12-31"},
  };
  // The odd stamps fall inside and outside the periods: each period keeps a
  // different subset of them.
  EXPECT_EQ(read_rows(t.db(), build_journal_sql(true), {}, periods[1]).size(), 35u);
  for (bool fifo : {true, false}) {
    for (const AccountingPeriod& p : periods) {
      SqlStatement bounded = build_period_journal(fifo, p);
      Rows expected = read_rows(t.db(), build_journal_sql(fifo), {}, p);
      EXPECT_EQ(read_rows(t.db(), bounded.sql, bounded.values, p), expected) << p.start << ".." << p.end;
    }
  }
}

TEST(AkuntansiPeriode, ThePeriodLegsWalkTheTimestampIndexes) {
  test::TestDb t;
  SqlStatement s = build_period_journal(true, {"2025-02-01", "2025-02-28"});
  test::carry_planner_statistics(t.db());
  Query q =
      t.db().query_uncached("EXPLAIN QUERY PLAN SELECT * FROM (" + s.sql +
                            ") j WHERE substr(j.tgl,1,10) >= '2025-02-01' AND substr(j.tgl,1,10) <= '2025-02-28'");
  bind_values(q, s.values);
  std::vector<std::string> plan;
  while (q.step()) plan.push_back(q.text(3));
  std::string all;
  for (const std::string& line : plan) all += line + "\n";
  static const std::regex unbounded(R"(^SCAN (pj|pd|r|x|penjualan|penjualan_detail|retur_penjualan)\b)");
  static const std::regex dated(
      R"(^SEARCH (pj|r) USING (COVERING )?INDEX \S+ \((status=\? AND )?created_at>\? AND created_at<\?\))");
  int dated_legs = 0;
  for (const std::string& line : plan) {
    EXPECT_FALSE(std::regex_search(line, unbounded)) << line << "\n" << all;
    if (std::regex_search(line, dated)) ++dated_legs;
  }
  EXPECT_EQ(dated_legs, 9) << all;
  // A sale's cost is summed through the line index, one sale at a time.
  EXPECT_NE(all.find("SEARCH pd USING INDEX idx_penjualan_detail_penjualan (id_penjualan=?)"), std::string::npos)
      << all;
}

}  // namespace
}  // namespace orven::db
