// The accounting statements on the report fixture: the derived journal, its
// agreement with the profit-and-loss report, and the refusals.

#include <gtest/gtest.h>

#include "db/akuntansi.h"
#include "db/akuntansi/invariants.h"
#include "db/laporan/laporan_fixture.h"

namespace orven::test {
namespace {

// Runs the accounting commands by name against the seeded report records and compares their JSON
// answers with totals worked out from those records. Each helper wraps one command and goes
// through ok, which fills in the admin as actor and turns a refusal into a test failure; the
// refusal cases call run directly. The expected figures hang together across tests: February's
// loss of 7500 is also the balance sheet's equity, and the cash ledger ends on the trial balance's
// cash. A change to the fixture's records therefore moves figures in several tests at once.
class Akuntansi : public LaporanTest {
 protected:
  // A refusal is recorded with EXPECT, since ASSERT can't be used in a function that returns a
  // value. The caller then gets a null Json and carries on, so its own checks fail too.
  Json ok(const std::string& command, Json args) {
    if (!args.contains("actorId")) args["actorId"] = kReportAdmin;
    auto r = run(command, args);
    EXPECT_TRUE(r) << command << ": " << (r ? "" : r.error());
    return r ? *r : Json();
  }
  Json neraca_saldo(const std::string& date) { return ok("db_akuntansi_neraca_saldo", {{"perTanggal", date}}); }
  Json neraca(const std::string& date) { return ok("db_akuntansi_neraca", {{"perTanggal", date}}); }
  Json laba_rugi(const std::string& start, const std::string& end) {
    return ok("db_akuntansi_laba_rugi", {{"dateStart", start}, {"dateEnd", end}});
  }
  // The search is a Json, not a string, so that a test can pass null. The default limit of 100 is
  // well above February's 17 rows, which keeps them on one page.
  Json jurnal(const std::string& start, const std::string& end, const Json& search = "", std::int64_t page = 1,
              std::int64_t limit = 100) {
    return ok("db_akuntansi_jurnal",
              {{"dateStart", start}, {"dateEnd", end}, {"search", search}, {"page", page}, {"limit", limit}});
  }
  // Without paging the argument is null, so neither page nor limit is sent and the whole ledger is
  // asked for. Any object given is merged in, which lets a test send just one of the two.
  Json buku_besar(const std::string& kode, const std::string& start, const std::string& end, Json paging = {}) {
    Json args{{"kode", kode}, {"dateStart", start}, {"dateEnd", end}};
    if (paging.is_object()) args.update(paging);
    return ok("db_akuntansi_buku_besar", args);
  }
  // An unknown code gives a null Json; its fields then compare unequal to any number, so a missing
  // account fails the check.
  static Json account(const Json& list, const std::string& kode) {
    for (const Json& a : list) {
      if (a["kode"] == kode) return a;
    }
    return Json();
  }
  // The journal is derived when it is read, so this one setting recosts past records as well. It
  // lasts for the rest of the test.
  void use_snapshot() { db_.exec("UPDATE sync_metadata SET value = 'snapshot' WHERE key = 'cfg.metode_hpp'"); }
};

TEST_F(Akuntansi, TheChartInOrder) {
  Json a = ok("db_akuntansi_akun", Json::object());
  // Stops here on a wrong size, because the rows are read by fixed index below.
  ASSERT_EQ(a.size(), 16u);
  EXPECT_EQ(a[0].dump(), R"({"kode":"1100","nama":"Kas","tipe":"aset"})");
  EXPECT_EQ(a[6].dump(), R"({"kode":"4200","nama":"Retur Penjualan","tipe":"pendapatan"})");
  EXPECT_EQ(a[15].dump(), R"({"kode":"6900","nama":"Beban Lain-lain","tipe":"beban"})");
  // Codes match exactly: neither a trailing space nor a shorter prefix finds an account.
  EXPECT_EQ(db::find_account("1100 "), nullptr);
  EXPECT_EQ(db::find_account("110"), nullptr);
  // An unknown code stands in for its own name.
  EXPECT_EQ(db::account_name_or_code("7777"), "7777");
}

TEST_F(Akuntansi, TrialBalanceAtTheEndOfFebruary) {
  // The spaces around the date are dropped, as the echoed per_tanggal shows.
  Json n = neraca_saldo(" 2025-02-28 ");
  EXPECT_EQ(n["per_tanggal"], "2025-02-28");
  // Accounts without movement are listed too, so the count stays at 16 even before the first
  // record.
  EXPECT_EQ(n["rows"].size(), 16u);
  EXPECT_EQ(n["total_debit"], 33360);
  EXPECT_EQ(n["total_kredit"], 33360);
  EXPECT_EQ(account(n["rows"], "1100").dump(),
            R"({"kode":"1100","nama":"Kas","tipe":"aset","debit":9500,"kredit":6480,"saldo":3020})");
  // Balances are signed and not held at zero, so stock can stand below it.
  EXPECT_EQ(account(n["rows"], "1300")["saldo"], -10520);
  // Returns are an income account whose balance is positive on the debit side; the profit and loss
  // takes it off the income.
  EXPECT_EQ(account(n["rows"], "4200")["saldo"], 5000);
  EXPECT_EQ(account(n["rows"], "2100")["saldo"], 0);
  EXPECT_EQ(account(n["rows"], "3100")["saldo"], 0);

  Json before = neraca_saldo("2024-12-31");
  EXPECT_EQ(before["total_debit"], 0);
  EXPECT_EQ(before["total_kredit"], 0);
  EXPECT_EQ(before["rows"].size(), 16u);
}

TEST_F(Akuntansi, ProfitAndLossByAccountMatchesTheReport) {
  Json l = laba_rugi("2025-02-01", "2025-02-28");
  EXPECT_EQ(l["pendapatan"].size(), 2u);
  EXPECT_EQ(l["beban"].size(), 9u);
  // Sales of 9500 less returns of 5000.
  EXPECT_EQ(l["total_pendapatan"], 4500);
  // 2000 + 9000 + 1000 from the three accounts checked below.
  EXPECT_EQ(l["total_beban"], 12000);
  EXPECT_EQ(l["laba_bersih"], -7500);
  EXPECT_EQ(account(l["beban"], "5100")["saldo"], 2000);
  EXPECT_EQ(account(l["beban"], "5200")["saldo"], 9000);
  EXPECT_EQ(account(l["beban"], "6200")["saldo"], 1000);
  // The journal books stock shortages as an expense on 5200, so the report must be asked to
  // include stock losses for the two profits to be comparable.
  Json report = ok(
      "db_laporan_laba_rugi",
      {{"filter", laporan_filter("2025-02-01", "2025-02-28")}, {"sertakanKerugianStok", true}, {"bandingkan", false}});
  EXPECT_EQ(l["laba_bersih"], report["baris"]["laba_bersih"]);
}

TEST_F(Akuntansi, BalanceSheetBalancesWithTheRunningProfit) {
  Json b = neraca("2025-02-28");
  // Cash 3020 and stock -10520 add up to -7500.
  EXPECT_EQ(b["total_aset"], -7500);
  EXPECT_EQ(b["total_kewajiban"], 0);
  EXPECT_EQ(b["total_ekuitas"], -7500);
  // Nothing is posted to the capital account, so the running profit is the whole of the equity.
  EXPECT_EQ(b["laba_berjalan"], -7500);
  EXPECT_EQ(b["seimbang"], true);
  Json empty = neraca("2024-12-31");
  EXPECT_EQ(empty["total_aset"], 0);
  EXPECT_EQ(empty["laba_berjalan"], 0);
  EXPECT_EQ(empty["seimbang"], true);
}

TEST_F(Akuntansi, FebruaryJournalPage) {
  Json j = jurnal("2025-02-01", "2025-02-28");
  EXPECT_EQ(j["total"], 17);
  EXPECT_EQ(j["data"].size(), 17u);
  EXPECT_EQ(j["total_debit"], j["total_kredit"]);
  // The period also holds the sale of the 3rd, yet the 21st leads: the newest rows come first.
  EXPECT_EQ(j["data"][0]["tanggal"], "2025-02-21 08:00:00");
  EXPECT_EQ(j["data"][0].dump(),
            R"({"tanggal":"2025-02-21 08:00:00","ref_no":"OPN-20250221-0001","sumber":"opname",)"
            R"("keterangan":"Selisih stok kurang","kode_akun":"5200","nama_akun":"Selisih Persediaan",)"
            R"("debit":9000,"kredit":0})");
  bool hutang = false;
  bool biaya = false;
  for (const Json& r : j["data"]) {
    EXPECT_NE(r["ref_no"], "INV-20250210-0001");  // the voided sale
    EXPECT_NE(r["debit"], 999);                   // the cancelled payment
    if (r["ref_no"] == "PB-7") hutang = true;
    if (r["ref_no"] == "BY-1" && r["kode_akun"] == "6200") biaya = true;
  }
  EXPECT_TRUE(hutang);
  EXPECT_TRUE(biaya);

  // A search is trimmed and matches only some legs of an entry, so its totals need not balance:
  // here a cost of 5000 is debited and 3000 is credited back by the return.
  Json hpp = jurnal("2025-02-01", "2025-02-28", "  hpp ");
  EXPECT_EQ(hpp["total"], 2);
  EXPECT_EQ(hpp["total_debit"], 5000);
  EXPECT_EQ(hpp["total_kredit"], 3000);
  // Null and blank searches both mean no search.
  EXPECT_EQ(jurnal("2025-02-01", "2025-02-28", nullptr)["total"], 17);
  EXPECT_EQ(jurnal("2025-02-01", "2025-02-28", "   ")["total"], 17);
  // Lower case finds the upper-case INV- references.
  EXPECT_EQ(jurnal("2025-02-01", "2025-02-28", "inv-")["total"], 4);
}

TEST_F(Akuntansi, JournalPagingAndOrder) {
  struct Case {
    std::int64_t page, limit;
    std::size_t rows;
    // Left empty where no first row is checked; page 9 has none to read.
    std::string first_ref;
  };
  // Pages below 1 count as page 1 and a limit of 0 as 1. Page 4 of 5 holds the last two of 17 rows
  // (17 - 15), and a page past the end is empty while the total stays 17.
  const Case cases[] = {
      {1, 5, 5, "OPN-20250221-0001"},
      {0, 5, 5, "OPN-20250221-0001"},
      {-3, 5, 5, "OPN-20250221-0001"},
      {4, 5, 2, ""},
      {1, 0, 1, "OPN-20250221-0001"},
      {1, 1000, 17, "OPN-20250221-0001"},
      {9, 5, 0, ""},
  };
  for (const Case& c : cases) {
    Json j = jurnal("2025-02-01", "2025-02-28", "", c.page, c.limit);
    EXPECT_EQ(j["data"].size(), c.rows) << c.page << "/" << c.limit;
    EXPECT_EQ(j["total"], 17);
    if (!c.first_ref.empty()) {
      EXPECT_EQ(j["data"][0]["ref_no"], c.first_ref);
    }
  }
  // The sale: the debit rows first, largest first, then the credits.
  Json j = jurnal("2025-02-03", "2025-02-03");
  ASSERT_EQ(j["data"].size(), 4u);
  // Cash of 9500 comes before the cost of 5000.
  EXPECT_EQ(j["data"][0]["kode_akun"], "1100");
  EXPECT_EQ(j["data"][1]["kode_akun"], "5100");
  EXPECT_EQ(j["data"][2]["debit"], 0);
  EXPECT_EQ(j["data"][3]["debit"], 0);
}

TEST_F(Akuntansi, CashLedgerRunsFromTheOpening) {
  Json b = buku_besar("1100", "2025-02-04", "2025-02-28");
  EXPECT_EQ(b["akun"].dump(), R"({"kode":"1100","nama":"Kas","tipe":"aset"})");
  // The period starts the day after the sale, so its 9500 in cash is the opening.
  EXPECT_EQ(b["saldo_awal"], 9500);
  std::vector<std::int64_t> saldo;
  for (const Json& r : b["rows"]) saldo.push_back(r["saldo"]);
  // Payments of 100, 380, 5000 and 1000 run the balance down; together they are the 6480 credited
  // to cash in the trial balance.
  EXPECT_EQ(saldo, (std::vector<std::int64_t>{9400, 9020, 4020, 3020}));
  EXPECT_EQ(b["saldo_akhir"], 3020);
  // The total appears only when paging was asked for.
  EXPECT_FALSE(b.contains("total"));
  // A page of the rows runs from the balances of the rows before it, between
  // the period's own opening and closing, with the rows' count last.
  struct PageCase {
    Json paging;
    std::vector<std::int64_t> saldo;
  };
  // Four rows in all, so page 2 of 3 holds just the last. A page without a limit falls back to a
  // default that fits all four, leaving page 2 empty; a limit without a page means page 1, and
  // zeros are raised to 1.
  const PageCase pages[] = {
      {{{"page", 2}, {"limit", 3}}, {3020}},
      {{{"page", 1}, {"limit", 2}}, {9400, 9020}},
      {{{"page", 2}}, {}},
      {{{"limit", 1}}, {9400}},
      {{{"page", 3}, {"limit", 1}}, {4020}},
      {{{"page", 0}, {"limit", 0}}, {9400}},
  };
  for (const PageCase& c : pages) {
    Json p = buku_besar("1100", "2025-02-04", "2025-02-28", c.paging);
    std::vector<std::int64_t> page_saldo;
    for (const Json& r : p["rows"]) page_saldo.push_back(r["saldo"]);
    EXPECT_EQ(page_saldo, c.saldo) << c.paging.dump();
    std::vector<std::string> fields;
    for (const auto& [key, _] : p.items()) fields.push_back(key);
    EXPECT_EQ(fields, (std::vector<std::string>{"akun", "saldo_awal", "rows", "saldo_akhir", "total"}));
    EXPECT_EQ(p["saldo_awal"], 9500);
    EXPECT_EQ(p["saldo_akhir"], 3020);
    EXPECT_EQ(p["total"], 4);
  }
  Json lain = buku_besar("6900", "2025-02-01", "2025-02-28");
  EXPECT_EQ(lain["saldo_awal"], 0);
  EXPECT_TRUE(lain["rows"].empty());
  EXPECT_EQ(lain["saldo_akhir"], 0);
  // A row dated on the start day is a row, not opening.
  Json from_sale = buku_besar("4100", "2025-02-03", "2025-02-03");
  EXPECT_EQ(from_sale["saldo_awal"], 0);
  EXPECT_EQ(from_sale["rows"].size(), 1u);
  EXPECT_EQ(from_sale["saldo_akhir"], 9500);
}

TEST_F(Akuntansi, SnapshotCostsRecostTheHistory) {
  use_snapshot();
  Json n = neraca_saldo("2025-02-28");
  EXPECT_EQ(n["total_debit"], n["total_kredit"]);
  // The sale costs 6000 here against 5000 under FIFO, while the return's 3000 is the same under
  // both.
  EXPECT_EQ(account(n["rows"], "5100")["debit"], 6000);
  EXPECT_EQ(account(n["rows"], "5100")["kredit"], 3000);
  EXPECT_EQ(neraca("2025-02-28")["seimbang"], true);
  Json hpp = jurnal("2025-02-01", "2025-02-28", "hpp");
  EXPECT_EQ(hpp["total_debit"], 6000);
  EXPECT_EQ(hpp["total_kredit"], 3000);
}

TEST_F(Akuntansi, TheStatementsAgreeUnderBothCostMethods) {
  const std::vector<std::string> dates = {"2024-12-31", "2025-02-04", "2025-02-15", "2025-02-28", "2025-03-31"};
  // FIFO has to be checked first, since use_snapshot isn't undone within the test.
  EXPECT_EQ(expect_accounts_agree(db_, kReportAdmin, dates, "fifo"), 4);
  use_snapshot();
  EXPECT_EQ(expect_accounts_agree(db_, kReportAdmin, dates, "snapshot"), 4);
}

TEST_F(Akuntansi, ADownPaymentAboveItsCreditSaleUnbalancesTheStatementsSilently) {
  insert_sale(db_, {"INV-20250225-0001", "2025-02-25 10:00:00", 1, 1, 10000});
  // Written straight to the table, past the checkout. Cash of 12000 meets income of 10000, and the
  // 2000 between them has no credit row.
  db_.exec("UPDATE penjualan SET kredit = 1, bayar = 12000 WHERE id_penjualan = 'INV-20250225-0001'");
  Json n = neraca_saldo("2025-02-28");
  EXPECT_EQ(n["total_debit"].get<std::int64_t>() - n["total_kredit"].get<std::int64_t>(), 2000);
  Json b = neraca("2025-02-28");
  // The statement is still answered, with the gap shown only by this flag.
  EXPECT_EQ(b["seimbang"], false);
  EXPECT_EQ(b["total_aset"].get<std::int64_t>() - b["total_ekuitas"].get<std::int64_t>(), 2000);
}

TEST_F(Akuntansi, Refusals) {
  struct Case {
    std::string command;
    Json args;
    std::string message;
  };
  // Several cases carry more than one fault to fix the order of the checks: the role first, then
  // the account, then the dates. Unlike a date, a code isn't trimmed, so " 1100" is unknown. A
  // single date is refused with the start date's message.
  const Case cases[] = {
      {"db_akuntansi_akun", {{"actorId", kReportKasir}}, "Aksi ini hanya untuk Admin"},
      {"db_akuntansi_neraca", {{"actorId", kReportInactiveAdmin}, {"perTanggal", "x"}}, "Aksi ini hanya untuk Admin"},
      {"db_akuntansi_buku_besar",
       {{"actorId", kReportKasir}, {"kode", "9999"}, {"dateStart", "x"}, {"dateEnd", "y"}},
       "Aksi ini hanya untuk Admin"},
      {"db_akuntansi_buku_besar",
       {{"actorId", kReportAdmin}, {"kode", " 1100"}, {"dateStart", "x"}, {"dateEnd", "y"}},
       "Akun tidak dikenal"},
      {"db_akuntansi_buku_besar",
       {{"actorId", kReportAdmin}, {"kode", "9999"}, {"dateStart", "2025-02-01"}, {"dateEnd", "2025-02-28"}},
       "Akun tidak dikenal"},
      {"db_akuntansi_buku_besar",
       {{"actorId", kReportAdmin}, {"kode", "1100"}, {"dateStart", "2025-02-01"}, {"dateEnd", "2025-02-30"}},
       "Tanggal akhir tidak valid"},
      {"db_akuntansi_neraca_saldo",
       {{"actorId", kReportAdmin}, {"perTanggal", "28-02-2025"}},
       "Tanggal awal tidak valid"},
      {"db_akuntansi_laba_rugi",
       {{"actorId", kReportAdmin}, {"dateStart", "2025-03-01"}, {"dateEnd", "2025-02-28"}},
       "Tanggal awal melebihi tanggal akhir"},
      {"db_akuntansi_jurnal",
       {{"actorId", kReportAdmin},
        {"dateStart", "2025-2-1"},
        {"dateEnd", "2025-02-28"},
        {"search", ""},
        {"page", 1},
        {"limit", 10}},
       "Tanggal awal tidak valid"},
  };
  for (const Case& c : cases) {
    // Calls run and not ok, which would report the expected refusal as a failure.
    auto r = run(c.command, c.args);
    ASSERT_FALSE(r) << c.command;
    EXPECT_EQ(r.error(), c.message) << c.command << " " << c.args.dump();
  }
  // No limit on the range's length.
  EXPECT_EQ(laba_rugi("2020-01-01", "2025-12-31")["laba_bersih"], laba_rugi("2025-01-01", "2025-03-31")["laba_bersih"]);
}

}  // namespace
}  // namespace orven::test
