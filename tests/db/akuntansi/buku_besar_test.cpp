// An account's ledger, whole and a page at a time, on a shop with journal
// lines of every kind and with lines of one time and reference (a count of
// several movements, two payments of one sale at once): each page holds the
// whole ledger's rows at its places with their running balances, and the
// whole ledger is the journal's rows of the account ordered by time and
// reference, running from the balance of every row before the period.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db/akuntansi.h"
#include "db/akuntansi/every_kind.h"
#include "db/store/money.h"
#include "db/store/sql_values.h"
#include "test_support/report_fixture.h"
#include "test_support/test_db.h"

namespace orven::db {
namespace {

// Lines of one time and reference on one account, each leg's in the order
// they were recorded, beside lines of other legs at the same time.
void seed_same_moment(Db& db) {
  for (std::int64_t qty : {2, 5, 3}) {
    db.query(
          "INSERT INTO stok_masuk (id_produk, id_satuan, qty, sumber, no_referensi, tanggal, created_at) "
          "VALUES (1, 1, ?1, 'opname', 'OPN-SAMA', '2025-02-19 10:00:00', '2025-02-19 10:00:00')")
        .bind_all(qty)
        .run();
    db.query(
          "INSERT INTO stok_keluar (id_produk, id_satuan, qty, sumber, no_referensi, tanggal, created_at) "
          "VALUES (1, 1, ?1, 'penyesuaian', 'OPN-SAMA', '2025-02-19 10:00:00', '2025-02-19 10:00:00')")
        .bind_all(qty + 1)
        .run();
  }
  for (std::int64_t jumlah : {70, 40}) {
    db.query(
          "INSERT INTO pembayaran_kredit (jenis, id_ref, jumlah, tanggal, id_user, status, created_at) "
          "VALUES ('piutang', 'EK-1', ?1, '2025-02-19 10:00:00', 1, 'aktif', '2025-02-19 10:00:00')")
        .bind_all(jumlah)
        .run();
  }
}

// A ledger as text, a line per row and one per balance: what is compared.
std::string ledger_text(std::int64_t saldo_awal, const std::vector<BukuBesarRow>& rows, std::int64_t saldo_akhir) {
  std::string out = fmt::format("awal {}\n", saldo_awal);
  for (const BukuBesarRow& r : rows) {
    out += fmt::format("{} | {} | {} | {} | {} | {}\n", r.tanggal, r.ref_no, r.keterangan, r.debit, r.kredit, r.saldo);
  }
  return out + fmt::format("akhir {}\n", saldo_akhir);
}

WideInt normal(const Akun& akun, WideInt debit, WideInt kredit) {
  return is_debit_normal(akun) ? debit - kredit : kredit - debit;
}

// The ledger as the journal gives it: its rows of the account dated before
// the start summed for the opening, the period's rows ordered by time and
// reference, each balance exact and saturated only as answered.
std::string reference_ledger(Db& db, const Akun& akun, const std::string& start, const std::string& end) {
  bool fifo = is_fifo_active(db);
  Query opening =
      db.query_uncached("SELECT " + saturating_sum_sql("j.debit") + ", " + saturating_sum_sql("j.kredit") + " FROM (" +
                        build_journal_sql(fifo) + ") j WHERE j.akun = ? AND substr(j.tgl,1,10) < ?");
  opening.bind_all(std::string(akun.kode), start);
  EXPECT_TRUE(opening.step());
  WideInt saldo = normal(akun, read_wide_sum(opening, 0), read_wide_sum(opening, 2));
  std::int64_t saldo_awal = saturate(saldo);
  SqlStatement journal = build_period_journal(fifo, AccountingPeriod{start, end});
  Query q = db.query_uncached("SELECT j.tgl, j.ref, j.ket, j.debit, j.kredit FROM (" + journal.sql +
                              ") j WHERE j.akun = ? AND substr(j.tgl,1,10) >= ? AND substr(j.tgl,1,10) <= ? "
                              "ORDER BY j.tgl, j.ref");
  std::vector<SqlValue> values = journal.values;
  values.insert(values.end(), {std::string(akun.kode), start, end});
  bind_values(q, values);
  std::vector<BukuBesarRow> rows;
  while (q.step()) {
    BukuBesarRow r{q.opt_text(0).value_or(""), q.opt_text(1).value_or(""), q.opt_text(2).value_or(""), q.int64(3),
                   q.int64(4)};
    saldo += normal(akun, r.debit, r.kredit);
    r.saldo = saturate(saldo);
    rows.push_back(std::move(r));
  }
  return ledger_text(saldo_awal, rows, saturate(saldo));
}

struct Period {
  std::string start;
  std::string end;
};

const Period kPeriods[] = {
    {"2025-02-01", "2025-02-28"}, {"2025-02-19", "2025-03-04"}, {"2025-02-19", "2025-02-19"},
    {"2024-12-31", "2025-12-31"}, {"2026-01-01", "2026-01-31"},
};

TEST(BukuBesar, EveryPageHoldsTheWholeLedgersRowsAndTheWholeLedgerIsTheJournals) {
  test::TestDb t;
  test::seed_report_fixture(t.db());
  seed_every_kind(t.db());
  seed_same_moment(t.db());
  int with_rows = 0;
  for (bool fifo : {true, false}) {
    use_cost_method(t.db(), fifo);
    for (const Akun& akun : DAFTAR_AKUN) {
      for (const Period& p : kPeriods) {
        const std::string where = fmt::format("{} {} {}..{}", fifo ? "fifo" : "snapshot", akun.kode, p.start, p.end);
        auto whole = get_account_ledger(t.db(), test::kReportAdmin, akun.kode, p.start, p.end);
        ASSERT_TRUE(whole) << whole.error();
        EXPECT_FALSE(whole->total) << where;
        EXPECT_EQ(ledger_text(whole->saldo_awal, whole->rows, whole->saldo_akhir),
                  reference_ledger(t.db(), akun, p.start, p.end))
            << where;
        if (!whole->rows.empty()) ++with_rows;
        const auto count = static_cast<std::int64_t>(whole->rows.size());
        for (std::int64_t limit : {1, 2, 3, 7, 500}) {
          // One page past the last one too: it holds no row.
          for (std::int64_t page = 1; page <= count / limit + 2; ++page) {
            auto paged =
                get_account_ledger(t.db(), test::kReportAdmin, akun.kode, p.start, p.end, report_paging(page, limit));
            ASSERT_TRUE(paged) << paged.error();
            const auto from = static_cast<std::size_t>(std::min(count, (page - 1) * limit));
            const auto to = static_cast<std::size_t>(std::min(count, page * limit));
            std::vector<BukuBesarRow> expected(whole->rows.begin() + from, whole->rows.begin() + to);
            EXPECT_EQ(ledger_text(paged->saldo_awal, paged->rows, paged->saldo_akhir),
                      ledger_text(whole->saldo_awal, expected, whole->saldo_akhir))
                << where << " page " << page << " of " << limit;
            EXPECT_EQ(paged->total, count) << where;
          }
        }
      }
    }
  }
  // Most accounts moved in most periods: the pages were held to rows.
  EXPECT_GT(with_rows, 60);
}

// The cash ledger reads neither the stock movements nor the sales' lines:
// only the legs that can post to the account are read.
TEST(BukuBesar, TheCashLedgerReadsOnlyTheLegsOnCash) {
  test::TestDb t;
  for (bool fifo : {true, false}) {
    SqlStatement cash =
        build_account_period_journal(fifo, AccountingPeriod{"2025-02-01", "2025-02-28"}, *find_account("1100"));
    Query q = t.db().query_uncached("EXPLAIN QUERY PLAN SELECT * FROM (" + cash.sql + ")");
    bind_values(q, cash.values);
    std::string plan;
    while (q.step()) plan += q.text(3) + "\n";
    for (const char* table : {"stok_masuk", "stok_keluar", "penjualan_detail"}) {
      EXPECT_EQ(plan.find(table), std::string::npos) << table << "\n" << plan;
    }
    EXPECT_NE(plan.find("penjualan"), std::string::npos) << plan;
  }
}

}  // namespace
}  // namespace orven::db
