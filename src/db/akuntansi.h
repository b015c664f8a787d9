#pragma once
// Accounting: a fixed chart of sixteen accounts and a journal derived on every
// request from the operational records (sales, returns, credit payments,
// purchases, expenses, stock movements). Nothing is posted or stored: a voided
// or cancelled record simply stops producing rows, and a change of the cost
// method re-costs the whole history.
//
// The statements of a period bound the sale and return legs by a range on
// their timestamps (served by the timestamp indexes) and cost a sale through
// its lines' index, so a month costs by the month and not by the years
// stored. The range is a superset of the day filter that every statement still
// applies on substr(tgl,1,10), so the rows are the same as without it.
// Cumulative statements (trial balance, balance sheet, a ledger's opening)
// sum all history, each leg in an aggregate of its own and the sales' cost
// from the kept day totals, never through the journal's rows.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/command.h"
#include "base/json.h"
#include "base/result.h"
#include "db/laporan.h"
#include "db/store/database.h"
#include "db/store/money.h"

namespace orven::db {

struct Akun {
  std::string_view kode;
  std::string_view nama;
  std::string_view tipe;  // "aset", "kewajiban", "ekuitas", "pendapatan", "beban"
};

extern const std::array<Akun, 16> DAFTAR_AKUN;

// The entry whose code equals the text byte for byte (no trimming).
const Akun* find_account(std::string_view kode);
// The entry's name, or the code itself outside the chart.
std::string account_name_or_code(std::string_view kode);
// Aset, beban and the contra-revenue "4200" are kept debit minus kredit.
bool is_debit_normal(const Akun& akun);

Json to_json(const Akun& akun);

// Both dates trimmed and checked as report dates, start first: "Tanggal awal
// tidak valid", "Tanggal akhir tidak valid" or "Tanggal awal melebihi tanggal
// akhir". No limit on the length of the range.
struct AccountingPeriod {
  std::string start;
  std::string end;
};
Result<AccountingPeriod> parse_accounting_period(std::string_view start, std::string_view end);

// The derived journal over all history: one SELECT with the columns tgl, ref,
// sumber, ket, akun, debit, kredit, used as "FROM (" text ") j".
std::string build_journal_sql(bool fifo);

// The same rows for the days start..end of a period (after the caller's
// filter on substr(j.tgl,1,10)): the sale and return legs carry a range on
// their timestamps, the other legs the day filter itself. Its three values
// are numbered ?1..?3, so a statement around it numbers its own "?" from 4
// on and appends their values after these.
SqlStatement build_period_journal(bool fifo, const AccountingPeriod& period);

// The period's rows of the legs that can post to the account, with the
// values build_period_journal has (some of ?1..?3 may go unused: a statement
// around it numbers its own values explicitly from 4 on), each row with its
// leg's place in the journal first (column leg): the journal's order of its
// rows, so that the rows of one time and reference keep it. The caller still
// filters on j.akun (some legs post to an account chosen by row) and on the
// days.
SqlStatement build_account_period_journal(bool fifo, const AccountingPeriod& period, const Akun& akun);

// ---- Statements ----------------------------------------------------------------------

struct AkunSaldo {
  const Akun* akun = nullptr;
  std::int64_t debit = 0;
  std::int64_t kredit = 0;
  std::int64_t saldo = 0;
};

struct JurnalRow {
  std::string tanggal;
  std::string ref_no;
  std::string sumber;
  std::string keterangan;
  std::string kode_akun;
  std::string nama_akun;
  std::int64_t debit = 0;
  std::int64_t kredit = 0;
};

struct JurnalPage {
  std::vector<JurnalRow> data;
  std::int64_t total = 0;
  std::int64_t total_debit = 0;
  std::int64_t total_kredit = 0;
};

struct BukuBesarRow {
  std::string tanggal;
  std::string ref_no;
  std::string keterangan;
  std::int64_t debit = 0;
  std::int64_t kredit = 0;
  std::int64_t saldo = 0;
};

// The ledger, or one page of its rows: then `total` counts all of them, and
// the balances are still the period's opening and closing.
struct BukuBesar {
  const Akun* akun = nullptr;
  std::int64_t saldo_awal = 0;
  std::vector<BukuBesarRow> rows;
  std::int64_t saldo_akhir = 0;
  std::optional<std::int64_t> total;
};

struct NeracaSaldo {
  std::string per_tanggal;
  std::vector<AkunSaldo> rows;
  std::int64_t total_debit = 0;
  std::int64_t total_kredit = 0;
};

struct LabaRugiAkun {
  std::string date_start;
  std::string date_end;
  std::vector<AkunSaldo> pendapatan;
  std::vector<AkunSaldo> beban;
  std::int64_t total_pendapatan = 0;
  std::int64_t total_beban = 0;
  std::int64_t laba_bersih = 0;
};

struct Neraca {
  std::string per_tanggal;
  std::vector<AkunSaldo> aset;
  std::vector<AkunSaldo> kewajiban;
  std::vector<AkunSaldo> ekuitas;
  std::int64_t laba_berjalan = 0;
  std::int64_t total_aset = 0;
  std::int64_t total_kewajiban = 0;
  std::int64_t total_ekuitas = 0;
  bool seimbang = true;
};

Json to_json(const AkunSaldo& s);
Json to_json(const JurnalPage& p);
Json to_json(const BukuBesar& b);
Json to_json(const NeracaSaldo& n);
Json to_json(const LabaRugiAkun& l);
Json to_json(const Neraca& n);

// An account's journal sums, exact: the statements derive balances and
// totals from them and saturate only the figures they answer, so a sum past
// 64 bits skews no balance and unbalances no statement.
struct AkunJumlah {
  const Akun* akun = nullptr;
  WideInt debit = 0;
  WideInt kredit = 0;
};

// The sixteen accounts in chart order, summed over the journal rows dated up
// to the period's end and, with a start, from the start on.
Result<std::vector<AkunJumlah>> sum_journal_by_account(Db& db, std::optional<std::string_view> start,
                                                       std::string_view end);

// The sums of the sales' own legs before a day: cash received (1100 debit),
// credit given (1200 debit) and revenue (4100 credit).
struct SaleTotalSums {
  WideInt cash = 0;
  WideInt credit = 0;
  WideInt revenue = 0;
};

// The journal's sums by account over its rows dated before `day` (their
// substr(tgl,1,10) below it, as the statements compare), exact: each leg
// summed in an aggregate of its own, the sales' cost legs from `sale_cost`
// when given (which must be the sum of those legs' rows), else from each
// sale's lines; the sales' own legs from `sale_totals` when given (which
// must be the sums of those legs' rows), else from each sale. With `only`,
// the legs that account's sums need alone are read: its entry holds them
// and the other accounts' entries 0.
Result<std::vector<AkunJumlah>> sum_journal_legs_before(Db& db, bool fifo, std::string_view day,
                                                        std::optional<WideInt> sale_cost,
                                                        std::optional<SaleTotalSums> sale_totals = std::nullopt,
                                                        const Akun* only = nullptr);

// Which of the sales' sums that the kept day totals can give a balance
// before a day reads: of one account (`only`), or of every account.
struct SaleSumsNeeded {
  bool cost = false;    // the sales' cost (5100, and 1300 mirroring it)
  bool totals = false;  // the sales' own amounts (1100, 1200, 4100)
};
SaleSumsNeeded sale_sums_needed(const Akun* only);

// The credit sales' sums before ?1 (each as the two columns of
// saturating_sum_sql): their cash part, their totals and their credit part,
// each where above 0 as the sales legs post them.
std::string credit_sale_totals_before_sql();

// The same over all history before `day`, the sales' cost read from the kept
// day totals wherever they hold it as the lines do: a balance up to a day
// reads some rows per day instead of every sale line ever made.
Result<std::vector<AkunJumlah>> sum_journal_before(Db& db, std::string_view day);

// One account's sums of the same, reading only the legs it needs (a ledger's
// opening: the cash account reads no stock movement).
Result<AkunJumlah> sum_account_before(Db& db, const Akun& akun, std::string_view day);

// The first text above every text that begins with the day (a checked report
// date): substr(x,1,10) <= day exactly when substr(x,1,10) < day_after(day).
std::string day_after(std::string_view day);

Result<JurnalPage> get_journal_page(Db& db, std::int64_t actor_id, std::string_view start, std::string_view end,
                                    std::string_view search, std::int64_t page, std::int64_t limit);
// The account's ledger of the period: its rows in the journal's order of
// time and reference, each with the running balance from the opening; with
// `paging`, that page of the rows (the balances of the rows before it
// summed, not answered) and their count.
Result<BukuBesar> get_account_ledger(Db& db, std::int64_t actor_id, std::string_view kode, std::string_view start,
                                     std::string_view end, std::optional<ReportPaging> paging = std::nullopt);
Result<NeracaSaldo> get_trial_balance(Db& db, std::int64_t actor_id, std::string_view date);
Result<LabaRugiAkun> get_account_profit_loss(Db& db, std::int64_t actor_id, std::string_view start,
                                             std::string_view end);
Result<Neraca> get_balance_sheet(Db& db, std::int64_t actor_id, std::string_view date);

std::span<const CommandRow> akuntansi_commands();

}  // namespace orven::db
