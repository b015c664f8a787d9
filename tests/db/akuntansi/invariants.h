#pragma once
// What every state of the records owes the accounting statements: each source
// record's journal rows balance, the trial balance's two sides are equal, the
// balance sheet balances with the running profit, and the profit by account
// is the profit-and-loss report's (with the stock loss) over a period in
// which no stock came in by an adjustment or a count. Answers how many
// periods were compared that way.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db/akuntansi.h"
#include "db/laporan.h"
#include "test_support/test_db.h"

namespace orven::test {

inline int expect_accounts_agree(db::Db& db, std::int64_t admin, const std::vector<std::string>& dates,
                                 const std::string& where) {
  std::vector<std::string> unbalanced =
      dump_rows(db, "SELECT j.tgl, j.ref, j.sumber, SUM(j.debit) - SUM(j.kredit) FROM (" +
                        db::build_journal_sql(db::is_fifo_active(db)) +
                        ") j GROUP BY j.tgl, j.ref, j.sumber HAVING SUM(j.debit) <> SUM(j.kredit)");
  EXPECT_TRUE(unbalanced.empty()) << where << ": " << ::testing::PrintToString(unbalanced);
  for (const std::string& date : dates) {
    auto trial = db::get_trial_balance(db, admin, date);
    EXPECT_TRUE(trial) << trial.error();
    if (!trial) return 0;
    EXPECT_EQ(trial->total_debit, trial->total_kredit) << where << " at " << date;
    // The balances up to the day, summed leg by leg with the kept sales'
    // cost, are those of the journal's rows.
    auto fast = db::sum_journal_before(db, db::day_after(date));
    auto rows = db::sum_journal_by_account(db, std::nullopt, date);
    EXPECT_TRUE(fast && rows) << where;
    if (!fast || !rows) return 0;
    for (std::size_t i = 0; i < rows->size(); ++i) {
      EXPECT_TRUE((*fast)[i].debit == (*rows)[i].debit && (*fast)[i].kredit == (*rows)[i].kredit)
          << where << " at " << date << ": " << (*rows)[i].akun->kode;
    }
    auto sheet = db::get_balance_sheet(db, admin, date);
    EXPECT_TRUE(sheet) << sheet.error();
    if (!sheet) return 0;
    EXPECT_TRUE(sheet->seimbang) << where << " at " << date << ": " << sheet->total_aset << " <> "
                                 << sheet->total_kewajiban << " + " << sheet->total_ekuitas;
  }
  int compared = 0;
  for (std::size_t i = 0; i + 1 < dates.size(); ++i) {
    const std::string& start = dates[i];
    const std::string& end = dates[i + 1];
    auto stock_in = db.query_uncached(
                          "SELECT COUNT(*) FROM stok_masuk WHERE sumber IN ('penyesuaian','opname') "
                          "AND substr(tanggal,1,10) >= ?1 AND substr(tanggal,1,10) <= ?2")
                        .bind_all(start, end)
                        .single_int64();
    if (stock_in > 0) continue;
    auto by_account = db::get_account_profit_loss(db, admin, start, end);
    EXPECT_TRUE(by_account) << by_account.error();
    db::LaporanFilter filter;
    filter.date_start = start;
    filter.date_end = end;
    auto report = db::profit_loss_report(db, admin, filter, true, false);
    EXPECT_TRUE(report) << report.error();
    if (!by_account || !report) return compared;
    EXPECT_EQ(by_account->laba_bersih, report->baris.laba_bersih) << where << " " << start << ".." << end;
    ++compared;
  }
  return compared;
}

}  // namespace orven::test
