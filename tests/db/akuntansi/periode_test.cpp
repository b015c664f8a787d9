// A period's journal: the sale and return legs walk their timestamp indexes,
// the stock legs their day indexes, and the bounded text yields exactly the rows of the unbounded one under the
// statements' day filter, whatever form the stored timestamps take.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <regex>

#include "db/akuntansi.h"
#include "db/fifo.h"
#include "db/store/money.h"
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
    // The legs without a timestamp index carry the day filter themselves:
    // stock movements (valued by a lookup per row), payments, purchases and
    // expenses on the same stamps.
    for (const char* sumber : {"stok_awal", "penyesuaian"}) {
      db.query(
            "INSERT INTO stok_masuk (id_produk, id_satuan, qty, sumber, no_referensi, tanggal, created_at) "
            "VALUES (1, 1, ?1, ?2, ?3, ?4, ?4)")
          .bind_all(n, sumber, fmt::format("SM-ODD-{}", n), stamp)
          .run();
    }
    db.query(
          "INSERT INTO stok_keluar (id_produk, id_satuan, qty, sumber, no_referensi, tanggal, created_at) "
          "VALUES (1, 1, ?1, 'opname', ?2, ?3, ?3)")
        .bind_all(n, fmt::format("SK-ODD-{}", n), stamp)
        .run();
    db.query(
          "INSERT INTO pembayaran_kredit (jenis, id_ref, jumlah, tanggal, id_user, status, created_at) "
          "VALUES (?1, ?2, ?3, ?4, 1, 'aktif', ?4)")
        .bind_all(n % 2 ? "piutang" : "hutang", id, 10 * n, stamp)
        .run();
    db.query(
          "INSERT INTO pembelian (id_supplier, total_item, total_harga, no_faktur, diskon, bayar, created_at, "
          "updated_at, status) VALUES (1, 1, ?1, ?2, ?3, ?4, ?5, ?5, 'selesai')")
        .bind_all(2000 * n, fmt::format("FK-ODD-{}", n), 10 * n, 500 * n, stamp)
        .run();
    db.query(
          "INSERT INTO pengeluaran (deskripsi, nominal, created_at, updated_at, tanggal, kategori, status) "
          "VALUES (?1, ?2, ?3, ?3, ?4, 'Sewa', 'aktif')")
        .bind_all(fmt::format("Biaya ODD-{}", n), 50 * n, stamp, n % 3 ? stamp : "")
        .run();
  }
  // Numbers written into the timestamp are kept as text by its column, so
  // they compare as text on both sides.
  db.exec("UPDATE penjualan SET created_at = 20241 WHERE id_penjualan = 'ODD-12'");
  db.exec("UPDATE retur_penjualan SET created_at = 2024.5 WHERE no_retur = 'RTR-ODD-12'");
  db.exec("UPDATE stok_masuk SET tanggal = 20250 WHERE no_referensi = 'SM-ODD-12'");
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
  // different subset of them. Four stamps fall on 2025-02-28, each with
  // thirteen rows of the legs without a timestamp index.
  EXPECT_EQ(read_rows(t.db(), build_journal_sql(true), {}, periods[1]).size(), 35u + 4 * 13);
  for (bool fifo : {true, false}) {
    for (const AccountingPeriod& p : periods) {
      SqlStatement bounded = build_period_journal(fifo, p);
      Rows expected = read_rows(t.db(), build_journal_sql(fifo), {}, p);
      EXPECT_EQ(read_rows(t.db(), bounded.sql, bounded.values, p), expected) << p.start << ".." << p.end;
    }
  }
}

// The journal page as two statements over the whole history's journal: the
// count and sums of the period's rows, then the sorted page of them.
JurnalPage page_in_two_statements(Db& db, bool fifo, const AccountingPeriod& p, const std::string& search,
                                  std::int64_t page, std::int64_t limit) {
  const std::string journal = build_journal_sql(fifo);
  std::string condition = "substr(j.tgl,1,10) >= ? AND substr(j.tgl,1,10) <= ?";
  std::vector<SqlValue> values = {p.start, p.end};
  if (!search.empty()) {
    condition += " AND (j.ref LIKE ? OR j.ket LIKE ?)";
    values.emplace_back("%" + search + "%");
    values.emplace_back("%" + search + "%");
  }
  JurnalPage out;
  Query t = db.query_uncached("SELECT COUNT(*), " + saturating_sum_sql("j.debit") + ", " +
                              saturating_sum_sql("j.kredit") + " FROM (" + journal + ") j WHERE " + condition);
  bind_values(t, values);
  EXPECT_TRUE(t.step());
  out.total = t.int64(0);
  out.total_debit = read_saturating_sum(t, 1);
  out.total_kredit = read_saturating_sum(t, 3);
  Query q =
      db.query_uncached("SELECT j.tgl, j.ref, j.sumber, j.ket, j.akun, j.debit, j.kredit FROM (" + journal +
                        ") j WHERE " + condition + " ORDER BY j.tgl DESC, j.ref DESC, j.debit DESC LIMIT ? OFFSET ?");
  values.emplace_back(limit);
  values.emplace_back((page - 1) * limit);
  bind_values(q, values);
  while (q.step()) {
    out.data.push_back(JurnalRow{q.opt_text(0).value_or(""), q.opt_text(1).value_or(""), q.opt_text(2).value_or(""),
                                 q.opt_text(3).value_or(""), q.text(4), account_name_or_code(q.text(4)), q.int64(5),
                                 q.int64(6)});
  }
  return out;
}

// The page, its count and its sums come from one reading of the period's
// rows; they are those of the two statements byte for byte, rows whose sort
// keys tie (a sale's revenue and stock-out credits) in the same order, and an
// empty page past the end keeps the period's count and sums.
TEST(AkuntansiPeriode, ThePageIsThatOfTheTwoStatements) {
  test::TestDb t;
  test::seed_report_fixture(t.db());
  seed_odd_timestamps(t.db());
  const AccountingPeriod periods[] = {{"2025-02-01", "2025-02-28"},
                                      {"2025-02-28", "2025-02-28"},
                                      {"2024-01-01", "2025-12-31"},
                                      {"2025-03-01", "2025-03-31"},
                                      {"2023-01-01", "2023-12-31"}};
  int compared_rows = 0;
  for (bool fifo : {true, false}) {
    t.db().exec(
        fmt::format("UPDATE sync_metadata SET value = '{}' WHERE key = 'cfg.metode_hpp'", fifo ? "fifo" : "snapshot"));
    ASSERT_EQ(is_fifo_active(t.db()), fifo);
    for (const AccountingPeriod& p : periods) {
      for (const std::string search : {"", "ODD", "Penjualan", "%"}) {
        for (std::int64_t limit : {7, 500}) {
          for (std::int64_t page = 1; page <= 20; ++page) {
            auto got = get_journal_page(t.db(), test::kReportAdmin, p.start, p.end, search, page, limit);
            ASSERT_TRUE(got) << got.error();
            JurnalPage expected = page_in_two_statements(t.db(), fifo, p, search, page, limit);
            EXPECT_EQ(to_json(*got).dump(), to_json(expected).dump())
                << p.start << ".." << p.end << " '" << search << "' page " << page << " of " << limit;
            compared_rows += static_cast<int>(expected.data.size());
            if (expected.data.empty()) break;
          }
        }
      }
    }
  }
  EXPECT_GT(compared_rows, 1000);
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
  static const std::regex unbounded(
      R"(^SCAN (pj|pd|r|x|s|penjualan|penjualan_detail|retur_penjualan|stok_masuk|stok_keluar)\b)");
  static const std::regex dated(
      R"(^SEARCH (pj|r) USING (COVERING )?INDEX \S+ \((status=\? AND )?created_at>\? AND created_at<\?\))");
  static const std::regex stock_days(R"(^SEARCH s USING INDEX idx_stok_(masuk|keluar)_hari \()");
  int dated_legs = 0;
  int stock_day_legs = 0;
  for (const std::string& line : plan) {
    EXPECT_FALSE(std::regex_search(line, unbounded)) << line << "\n" << all;
    if (std::regex_search(line, dated)) ++dated_legs;
    if (std::regex_search(line, stock_days)) ++stock_day_legs;
  }
  // Three sale legs and the sales' costs, which the HPP and stock-out legs
  // share, then four return legs.
  EXPECT_EQ(dated_legs, 8) << all;
  EXPECT_EQ(all.find("MATERIALIZE hpp"), all.rfind("MATERIALIZE hpp")) << all;
  EXPECT_NE(all.find("MATERIALIZE hpp"), std::string::npos) << all;
  // The stock legs read only the period's days, most of all the opening
  // stock, whose rows are most of the stock rows.
  EXPECT_EQ(stock_day_legs, 6) << all;
  // A sale's cost is summed through the line index, one sale at a time.
  EXPECT_NE(all.find("SEARCH pd USING INDEX idx_penjualan_detail_penjualan (id_penjualan=?)"), std::string::npos)
      << all;
}

}  // namespace
}  // namespace orven::db
