// The balances up to a day (trial balance, balance sheet, a ledger's
// opening) sum each leg of the journal on its own and read the sales' cost
// and totals from the kept day totals; held to the whole journal summed over its rows,
// account by account and exact, before many days, under both cost methods,
// on records of every kind the journal posts and on records the kept totals
// count otherwise than the journal (which then cost the sales themselves).

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <regex>
#include <sstream>

#include "db/akuntansi.h"
#include "db/akuntansi/every_kind.h"
#include "db/derived/sales_by_day.h"
#include "db/fifo.h"
#include "db/store/money.h"
#include "test_support/report_fixture.h"
#include "test_support/test_db.h"

namespace orven::db {
namespace {

// Every account's exact sums as text, "kode debit kredit" a line.
std::string accounts_text(const std::vector<AkunJumlah>& all) {
  std::string out;
  for (const AkunJumlah& a : all) {
    out += fmt::format("{} {}:{} {}:{}\n", a.akun->kode, saturate(a.debit >> 32), saturate(a.debit & 0xffffffff),
                       saturate(a.kredit >> 32), saturate(a.kredit & 0xffffffff));
  }
  return out;
}

// The reference: the whole journal's rows dated before the day, summed by
// account.
std::string journal_rows_summed(Db& db, bool fifo, const std::string& day) {
  std::vector<AkunJumlah> all;
  for (const Akun& a : DAFTAR_AKUN) all.push_back(AkunJumlah{&a});
  Query q =
      db.query_uncached("SELECT j.akun, " + saturating_sum_sql("j.debit") + ", " + saturating_sum_sql("j.kredit") +
                        " FROM (" + build_journal_sql(fifo) + ") j WHERE substr(j.tgl,1,10) < ? GROUP BY j.akun");
  q.bind_all(day);
  while (q.step()) {
    for (AkunJumlah& a : all) {
      if (a.akun->kode == q.text(0)) {
        a.debit = read_wide_sum(q, 1);
        a.kredit = read_wide_sum(q, 3);
      }
    }
  }
  return accounts_text(all);
}

// The days before which the sums are taken: inside and at the edges of the
// stored days, before everything and after everything, and those of the
// statements' own ends (day_after of a last day).
const std::vector<std::string>& days_before() {
  static const std::vector<std::string> list = {"2024-12-31",
                                                "2025-01-01",
                                                "2025-02-01",
                                                "2025-02-19",
                                                "2025-02-28",
                                                "2025-03-01",
                                                "2025-03-04",
                                                day_after("2025-02-28"),
                                                day_after("2025-02-19"),
                                                day_after("2025-03-03"),
                                                "2000-01-01",
                                                "9999-12-31"};
  return list;
}

// Holds the fast sums (and the legs costing the sales themselves) to the
// journal's rows before every day, under both methods; answers how many days
// read the kept cost.
int expect_sums_equal(Db& db, const std::string& where) {
  int kept = 0;
  for (bool fifo : {true, false}) {
    use_cost_method(db, fifo);
    for (const std::string& day : days_before()) {
      std::string expected = journal_rows_summed(db, fifo, day);
      auto fast = sum_journal_before(db, day);
      EXPECT_TRUE(fast) << fast.error();
      if (!fast) return kept;
      EXPECT_EQ(accounts_text(*fast), expected) << where << (fifo ? " fifo" : " snapshot") << " before " << day;
      // One account's sums, read from the legs it needs alone, are its sums
      // among all.
      std::vector<AkunJumlah> one_by_one;
      for (const Akun& akun : DAFTAR_AKUN) {
        auto one = sum_account_before(db, akun, day);
        EXPECT_TRUE(one) << one.error();
        if (!one) return kept;
        one_by_one.push_back(*one);
      }
      EXPECT_EQ(accounts_text(one_by_one), expected) << where << (fifo ? " fifo" : " snapshot") << " before " << day;
      auto own = sum_journal_legs_before(db, fifo, day, std::nullopt);
      EXPECT_TRUE(own) << own.error();
      if (!own) return kept;
      EXPECT_EQ(accounts_text(*own), expected) << where << (fifo ? " fifo" : " snapshot") << " before " << day;
      if (sales_by_day_keeps_sale_costs_before(db, day)) ++kept;
    }
  }
  return kept;
}

TEST(AkuntansiSebelum, TheSumsBeforeADayAreTheJournalRowsSummed) {
  test::TestDb t;
  test::seed_report_fixture(t.db());
  seed_every_kind(t.db());
  // Every day of both methods reads the kept cost and totals: the records
  // are all as the writers make them.
  EXPECT_EQ(expect_sums_equal(t.db(), "every kind"), 2 * static_cast<int>(days_before().size()));
  for (const std::string& day : days_before()) EXPECT_TRUE(sales_by_day_keeps_sale_totals_before(t.db(), day)) << day;
}

// Records the kept totals count otherwise than the journal, one case each:
// the sums still equal the journal's rows, the kept cost read where it holds
// and the sales costed over their lines elsewhere.
TEST(AkuntansiSebelum, RecordsTheKeptTotalsCountOtherwiseCostTheSalesThemselves) {
  struct Case {
    const char* name;
    const char* sql;
    bool kept_after;         // whether the last day still reads the kept cost
    bool totals_kept_after;  // and the kept sales' totals
  };
  const Case cases[] = {
      {"a FIFO cost below 0 makes its sale's cost negative",
       "UPDATE penjualan_detail SET hpp_fifo = -90000 WHERE id_penjualan = 'INV-20250303-0001' AND is_bonus = 0", false,
       true},
      {"a buying-price copy below 0", "UPDATE penjualan_detail SET harga_beli_copy = -7 WHERE id_penjualan = 'EK-2'",
       false, true},
      {"a quantity below 0", "UPDATE penjualan_detail SET jumlah = -3 WHERE id_penjualan = 'EK-7'", false, true},
      {"a FIFO cost that is no whole number",
       "UPDATE penjualan_detail SET hpp_fifo = 2500.5 WHERE id_penjualan = 'EK-6'", false, true},
      {"a unit's buying price below 0", "UPDATE data_produk_satuan SET harga_beli = -50 WHERE id_satuan = 2", false,
       true},
      {"a unit's buying price a text below 0", "UPDATE data_produk_satuan SET harga_beli = '-5x' WHERE id_satuan = 1",
       false, true},
      {"a sale of another status", "UPDATE penjualan SET status = 'pending' WHERE id_penjualan = 'EK-1'", false, false},
      {"a held day", "INSERT INTO penjualan_harian_tahan_hari (hari, tepi) VALUES ('2025-02-03', 0)", false, false},
      {"every day held", "INSERT INTO penjualan_harian_tahan (ditahan) VALUES (1)", false, false},
      {"one sale's cost past 64 bits",
       "UPDATE penjualan_detail SET hpp_fifo = 9000000000000000000, harga_beli_copy = 4000000000000000000 "
       "WHERE id_penjualan = 'INV-20250303-0001'",
       true, true},
      {"a cost of 0 on every line", "UPDATE penjualan_detail SET hpp_fifo = 0, harga_beli_copy = 0", true, true},
      {"a sale total below 0", "UPDATE penjualan SET total_harga = -500 WHERE id_penjualan = 'EK-2'", true, false},
      {"a sale total that is no whole number", "UPDATE penjualan SET total_harga = 1500.5 WHERE id_penjualan = 'EK-3'",
       true, false},
      {"a credit sale paid past its total",
       "UPDATE penjualan SET bayar = total_harga + 700 WHERE id_penjualan = 'EK-1'", true, true},
      {"a credit sale paid nothing", "UPDATE penjualan SET bayar = 0 WHERE id_penjualan = 'EK-3'", true, true},
      {"a credit sale paid a text", "UPDATE penjualan SET bayar = '12x' WHERE id_penjualan = 'EK-5'", true, true},
      {"a sale total of 0", "UPDATE penjualan SET total_harga = 0 WHERE id_penjualan IN ('EK-6', 'EK-7')", true, true},
      {"a credit mark other than 1", "UPDATE penjualan SET kredit = 2 WHERE id_penjualan = 'EK-5'", true, true},
  };
  for (const Case& c : cases) {
    test::TestDb t;
    test::seed_report_fixture(t.db());
    seed_every_kind(t.db());
    try {
      t.db().exec(c.sql);
    } catch (const std::exception& e) {
      ADD_FAILURE() << c.name << ": " << e.what();
      continue;
    }
    expect_sums_equal(t.db(), c.name);
    EXPECT_EQ(sales_by_day_keeps_sale_costs_before(t.db(), "9999-12-31"), c.kept_after) << c.name;
    EXPECT_EQ(sales_by_day_keeps_sale_totals_before(t.db(), "9999-12-31"), c.totals_kept_after) << c.name;
  }
}

// The statements answer from the same sums: the trial balance and the
// balance sheet of a day are those of the journal's rows up to that day, and
// a ledger's opening is its account's balance of the rows before its start.
TEST(AkuntansiSebelum, TheStatementsAnswerTheJournalsBalances) {
  test::TestDb t;
  test::seed_report_fixture(t.db());
  seed_every_kind(t.db());
  for (const char* day : {"2025-02-03", "2025-02-28", "2025-03-01", "2025-12-31", "2024-01-01"}) {
    auto trial = get_trial_balance(t.db(), test::kReportAdmin, day);
    ASSERT_TRUE(trial) << trial.error();
    auto reference = sum_journal_by_account(t.db(), std::nullopt, day);
    ASSERT_TRUE(reference) << reference.error();
    WideInt debit = 0;
    WideInt kredit = 0;
    for (std::size_t i = 0; i < reference->size(); ++i) {
      const AkunJumlah& a = (*reference)[i];
      EXPECT_EQ(trial->rows[i].debit, saturate(a.debit)) << day << " " << a.akun->kode;
      EXPECT_EQ(trial->rows[i].kredit, saturate(a.kredit)) << day << " " << a.akun->kode;
      debit += a.debit;
      kredit += a.kredit;
    }
    EXPECT_EQ(trial->total_debit, saturate(debit)) << day;
    EXPECT_EQ(trial->total_kredit, saturate(kredit)) << day;
    for (const Akun& akun : DAFTAR_AKUN) {
      auto ledger = get_account_ledger(t.db(), test::kReportAdmin, akun.kode, day, day);
      ASSERT_TRUE(ledger) << ledger.error();
      Query q = t.db().query_uncached(
          "SELECT " + saturating_sum_sql("j.debit") + ", " + saturating_sum_sql("j.kredit") + " FROM (" +
          build_journal_sql(is_fifo_active(t.db())) + ") j WHERE j.akun = ? AND substr(j.tgl,1,10) < ?");
      q.bind_all(std::string(akun.kode), std::string(day));
      ASSERT_TRUE(q.step());
      WideInt d = read_wide_sum(q, 0);
      WideInt k = read_wide_sum(q, 2);
      EXPECT_EQ(ledger->saldo_awal, saturate(is_debit_normal(akun) ? d - k : k - d)) << day << " " << akun.kode;
    }
  }
}

// The checks that the kept totals hold the sales' cost and the sales' totals
// seek each kind of record they would count otherwise in its own small index
// instead of reading the sales or their lines.
TEST(AkuntansiSebelum, TheKeptTotalsChecksSeekTheirIndexes) {
  test::TestDb t;
  test::carry_planner_statistics(t.db());
  const std::map<std::string, std::vector<std::string>> checks = {
      {"sale costs before",
       {"penjualan_harian_baris_ganjil", "penjualan_harian_harga_ganjil", "penjualan_harian_status_ganjil"}},
      {"sale totals before", {"penjualan_harian_status_ganjil", "penjualan_harian_total_ganjil"}},
  };
  for (const auto& [name, indexes] : checks) {
    std::string check;
    for (const NamedStatement& s : sales_by_day_statements()) {
      if (s.name == name) check = s.sql;
    }
    ASSERT_FALSE(check.empty()) << name;
    Query q = t.db().query_uncached("EXPLAIN QUERY PLAN " + check);
    q.bind_all(std::string("2025-01-01"));
    std::string all;
    while (q.step()) all += q.text(3) + "\n";
    for (const std::string& index : indexes) EXPECT_NE(all.find(index), std::string::npos) << index << "\n" << all;
    // A walk of a partial index reads only the records it holds.
    static const std::regex scan(R"(^SCAN (penjualan|penjualan_detail|data_produk_satuan)\b)");
    std::istringstream lines(all);
    for (std::string line; std::getline(lines, line);) {
      if (std::regex_search(line, scan)) {
        EXPECT_NE(line.find("_ganjil"), std::string::npos) << all;
      }
    }
  }
}

// The credit sales' sums read the credit sales alone, through their index.
TEST(AkuntansiSebelum, TheCreditSalesSumsSeekTheirIndex) {
  test::TestDb t;
  test::carry_planner_statistics(t.db());
  Query q = t.db().query_uncached("EXPLAIN QUERY PLAN " + credit_sale_totals_before_sql());
  q.bind_all(std::string("2025-01-01"));
  std::string all;
  while (q.step()) all += q.text(3) + "\n";
  EXPECT_NE(all.find("SEARCH pj USING INDEX idx_penjualan_kredit"), std::string::npos) << all;
}

}  // namespace
}  // namespace orven::db
