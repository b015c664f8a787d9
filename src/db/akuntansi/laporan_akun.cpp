// The accounting statements: the journal page, an account's ledger, the trial
// balance, the profit and loss by account and the balance sheet, all read from
// the derived journal and grouped over the chart.

#include <fmt/format.h>

#include "db/akuntansi.h"
#include "db/codec/unicode_text.h"
#include "db/fifo.h"
#include "db/laporan.h"
#include "db/store/money.h"
#include "db/user.h"

namespace orven::db {
namespace {

// Both filters compare the first ten characters, so a time after the date doesn't matter:
// "2025-02-28 14:05" still passes an end of "2025-02-28". The plain "?" takes the number after the
// highest one already used in the statement. Behind a bounded journal, which uses ?1 to ?3, the
// first is therefore ?4, and values must be appended in the order the conditions are written.
constexpr std::string_view kDayFrom = "substr(j.tgl,1,10) >= ?";
constexpr std::string_view kDayTo = "substr(j.tgl,1,10) <= ?";

// The balance on the account's normal side.
WideInt normal_balance(const Akun& akun, WideInt debit, WideInt kredit) {
  // Debits of 500 and credits of 200 give 300 on a debit-normal account such as 1100 and -300 on a
  // credit-normal one such as 4100. A negative result means the account stands on its unusual
  // side.
  return is_debit_normal(akun) ? debit - kredit : kredit - debit;
}
WideInt balance(const AkunJumlah& a) { return normal_balance(*a.akun, a.debit, a.kredit); }

// The account as a statement answers it, each figure saturated.
AkunSaldo answered(const AkunJumlah& a) {
  // The balance is taken from the exact sums and saturated last, so at the limits it can differ
  // from the answered debit less the answered credit.
  return AkunSaldo{a.akun, saturate(a.debit), saturate(a.kredit), saturate(balance(a))};
}

// Keeps the order of the list it is given. The copies still point at the same Akun entries.
std::vector<AkunJumlah> of_type(const std::vector<AkunJumlah>& all, std::string_view tipe) {
  std::vector<AkunJumlah> out;
  for (const AkunJumlah& a : all) {
    if (a.akun->tipe == tipe) out.push_back(a);
  }
  return out;
}

std::vector<AkunSaldo> answered(const std::vector<AkunJumlah>& list) {
  std::vector<AkunSaldo> out;
  for (const AkunJumlah& a : list) out.push_back(answered(a));
  return out;
}

// Adds each balance on its own account's normal side, so the total only makes sense for accounts
// that share one side. The revenue type mixes both sides because of 4200, and goes through
// revenue_total instead.
WideInt sum_balances(const std::vector<AkunJumlah>& list) {
  WideInt total = 0;
  for (const AkunJumlah& a : list) total += balance(a);
  return total;
}

// Sales less returns: the contra-revenue account counts against the others.
WideInt revenue_total(const std::vector<AkunJumlah>& pendapatan) {
  WideInt total = 0;
  // 4200 is debit-normal, so its balance is positive when goods come back and has to be negated
  // here. Sales of 1000 and returns of 150 give 850, where a plain sum would give 1150.
  for (const AkunJumlah& a : pendapatan) total += a.akun->kode == "4200" ? -balance(a) : balance(a);
  return total;
}

// Expects the sums of the whole chart and picks out the two types itself. Revenue of 850 and
// expenses of 600 give 250; a loss comes out negative.
WideInt profit(const std::vector<AkunJumlah>& all) {
  return revenue_total(of_type(all, "pendapatan")) - sum_balances(of_type(all, "beban"));
}

// The journal for the statement: over a period the bounded form, whose range
// values come first; over all history the plain text.
SqlStatement journal_for(Db& db, const std::optional<AccountingPeriod>& period) {
  // The FIFO setting is read anew for each statement and decides which cost the sale and return
  // legs post.
  bool fifo = is_fifo_active(db);
  if (period) return build_period_journal(fifo, *period);
  // The plain text brings no values, so a condition added by the caller starts at ?1 instead of
  // ?4.
  return {build_journal_sql(fifo), {}};
}

// The journal's debit and credit sums (alias j), each in the two columns
// read_wide_sum reads: the opening balance and the trial balance sum the
// whole history.
std::string debit_kredit_totals() {
  return fmt::format("{}, {}", saturating_sum_sql("j.debit"), saturating_sum_sql("j.kredit"));
}

// Text and values are added in one call so that each plain "?" keeps its place in the value list.
// The values come in by copy, so moving out of them leaves the caller's own list intact.
void append(SqlStatement& s, std::string_view sql, std::vector<SqlValue> values = {}) {
  s.sql += sql;
  s.values.insert(s.values.end(), std::make_move_iterator(values.begin()), std::make_move_iterator(values.end()));
}

// The period's rows of an account for its ledger, a page of them (a limit of
// -1 for all), with their count and sums: over all of them and over those
// before the page.
struct LedgerRows {
  std::vector<BukuBesarRow> rows;
  // Counts the account's rows in the whole period, whatever the page holds.
  std::int64_t count = 0;
  AkunJumlah all;
  // Sums of the rows numbered up to the page's offset, from which the page's running balance
  // starts; zero on the first page.
  AkunJumlah before_page;
};

// Reads the page, the count and both pairs of sums in a single statement over one numbered set of
// rows, so they all describe the same rows in the same order. The journal holds only the legs that
// can post to the account, but the account test is still needed: the expense leg and the returns'
// cash or credit leg also yield rows for other accounts.
Result<LedgerRows> read_ledger_rows(Db& db, const Akun& akun, const AccountingPeriod& period, ReportPaging paging) {
  SqlStatement s = build_account_period_journal(is_fifo_active(db), period, akun);
  // Its own values are numbered after the journal's, which may leave one of
  // its numbers unused (a leg without the timestamp range).
  const std::size_t first = s.values.size() + 1;
  auto number = [first](std::size_t k) { return fmt::format("?{}", first + k); };
  const std::string journal = std::move(s.sql);
  const std::string kode = number(0);
  const std::string from = number(1);
  const std::string to = number(2);
  const std::string offset = number(3);
  const std::string limit = number(4);
  // The order must match number(0) to number(4) above.
  s.values.insert(s.values.end(), {SqlValue{std::string(akun.kode)}, SqlValue{period.start}, SqlValue{period.end},
                                   SqlValue{paging.offset}, SqlValue{paging.limit}});
  // The doubled braces leave a "{}" in the text for a second format call, which puts in the
  // column: "CASE WHEN n <= ?7 THEN debit ELSE 0 END". That template is built at run time, hence
  // fmt::runtime.
  const std::string earlier = fmt::format("CASE WHEN n <= {} THEN {{}} ELSE 0 END", offset);
  // The rows are numbered once in the ledger's order; the first answered row
  // (kind 0) holds their count and sums, the others (kind 1) are the page.
  s.sql = fmt::format(
      "WITH l AS MATERIALIZED (SELECT ROW_NUMBER() OVER (ORDER BY j.tgl, j.ref, j.leg) AS n, j.tgl AS tgl, "
      "j.ref AS ref, j.ket AS ket, j.debit AS debit, j.kredit AS kredit FROM ({}) j WHERE j.akun = {} "
      "AND substr(j.tgl,1,10) >= {} AND substr(j.tgl,1,10) <= {})\n"
      "SELECT 0, NULL, NULL, NULL, NULL, NULL, COUNT(*), {}, {}, {}, {} FROM l\n"
      "UNION ALL SELECT * FROM (SELECT 1, tgl, ref, ket, debit, kredit, NULL, NULL, NULL, NULL, NULL, NULL, NULL, "
      "NULL, NULL FROM l WHERE n > {} ORDER BY n LIMIT {})",
      journal, kode, from, to, saturating_sum_sql("debit"), saturating_sum_sql("kredit"),
      saturating_sum_sql(fmt::format(fmt::runtime(earlier), "debit")),
      saturating_sum_sql(fmt::format(fmt::runtime(earlier), "kredit")), offset, limit);
  LedgerRows out{{}, 0, AkunJumlah{&akun}, AkunJumlah{&akun}};
  ORVEN_CHECK(db_errors_as_failure([&]() -> Status {
    Query q = db.query_uncached(s.sql);
    bind_values(q, s.values);
    while (q.step()) {
      // Each sum takes two columns, so the four start at 7, 9, 11 and 13. The aggregate gives this
      // row even when the account has no postings in the period, and the count is then 0.
      if (q.int64(0) == 0) {
        out.count = q.int64(6);
        out.all.debit = read_wide_sum(q, 7);
        out.all.kredit = read_wide_sum(q, 9);
        out.before_page.debit = read_wide_sum(q, 11);
        out.before_page.kredit = read_wide_sum(q, 13);
        continue;
      }
      BukuBesarRow r;
      // Text columns of the journal can be NULL, such as an expense without a description, and are
      // answered as empty text.
      r.tanggal = q.opt_text(1).value_or("");
      r.ref_no = q.opt_text(2).value_or("");
      r.keterangan = q.opt_text(3).value_or("");
      r.debit = q.int64(4);
      r.kredit = q.int64(5);
      out.rows.push_back(std::move(r));
    }
    return ok();
  }));
  return out;
}

}  // namespace

// Sums the journal by account up to and including the end day, from the start day if one is given
// and otherwise from the beginning. The answer has one entry per chart account in chart order,
// with zeros where nothing was posted.
Result<std::vector<AkunJumlah>> sum_journal_by_account(Db& db, std::optional<std::string_view> start,
                                                       std::string_view end) {
  std::optional<AccountingPeriod> period;
  if (start) period = AccountingPeriod{std::string(*start), std::string(end)};
  SqlStatement s = journal_for(db, period);
  s.sql = "SELECT j.akun, " + debit_kredit_totals() + " FROM (" + s.sql + ") j WHERE ";
  // The end condition is written first, so its value goes first too. With a start the bound list
  // is start, text above the end, end, then end as ?4 and start as ?5; without one the end is ?1.
  append(s, kDayTo, {std::string(end)});
  if (start) append(s, fmt::format(" AND {}", kDayFrom), {std::string(*start)});
  s.sql += " GROUP BY j.akun";
  std::vector<AkunJumlah> out;
  for (const Akun& a : DAFTAR_AKUN) out.push_back(AkunJumlah{&a});
  ORVEN_CHECK(db_errors_as_failure([&]() -> Status {
    Query q = db.query_uncached(s.sql);
    bind_values(q, s.values);
    while (q.step()) {
      std::string kode = q.text(0);
      WideInt debit = read_wide_sum(q, 1);
      WideInt kredit = read_wide_sum(q, 3);
      // Plain assignment is enough because GROUP BY gives each code a single row. A code outside
      // the chart matches no entry and is dropped.
      for (AkunJumlah& e : out) {
        if (e.akun->kode == kode) {
          e.debit = debit;
          e.kredit = kredit;
        }
      }
    }
    return ok();
  }));
  return out;
}

Result<JurnalPage> get_journal_page(Db& db, std::int64_t actor_id, std::string_view start, std::string_view end,
                                    std::string_view search, std::int64_t page, std::int64_t limit) {
  ORVEN_CHECK(require_admin(db, actor_id));
  ORVEN_TRY(AccountingPeriod period, parse_accounting_period(start, end));
  ReportPaging paging = report_paging(page, limit);
  SqlStatement journal = journal_for(db, period);
  SqlStatement condition{fmt::format("{} AND {}", kDayFrom, kDayTo), {period.start, period.end}};
  // The user's "%" and "_" stay wildcards.
  std::string_view needle = trim_white_space(search);
  // An empty search adds no condition at all. A "%%" pattern would not be the same: LIKE on NULL
  // is not true, so a row with neither reference nor description would vanish.
  if (!needle.empty()) {
    std::string pattern = fmt::format("%{}%", needle);
    append(condition, " AND (j.ref LIKE ? OR j.ket LIKE ?)", {pattern, pattern});
  }
  // The period's rows are worked out once: the first answered row (kind 0)
  // holds their count and sums, the others (kind 1) are the page, in the
  // order of the rows kept, as the sorted page reads them.
  SqlStatement listed{
      "WITH jp AS MATERIALIZED (SELECT j.tgl AS tgl, j.ref AS ref, j.sumber AS sumber, j.ket AS ket, "
      "j.akun AS akun, j.debit AS debit, j.kredit AS kredit FROM (" +
          journal.sql + ") j WHERE ",
      journal.values};
  // The filter sits inside jp, so the count and sums cover the matching rows on all pages. With a
  // search the two totals need not agree: "HPP" finds the debit to 5100 of a sale but not its
  // stock credit, described as "Persediaan keluar".
  append(listed, condition.sql, condition.values);
  listed.sql += fmt::format(
      ")\nSELECT 0, NULL, NULL, NULL, NULL, NULL, NULL, NULL, COUNT(*), {} FROM jp j\n"
      "UNION ALL SELECT * FROM (SELECT 1, j.tgl, j.ref, j.sumber, j.ket, j.akun, j.debit, j.kredit, "
      "NULL, NULL, NULL, NULL, NULL FROM jp j\nORDER BY j.tgl DESC, j.ref DESC, j.debit DESC",
      debit_kredit_totals());
  // Must come before the closing parenthesis, so that the paging cuts the page rows and not the
  // row with the totals.
  append_paging(listed, paging);
  listed.sql += ")";
  JurnalPage out;
  ORVEN_CHECK(db_errors_as_failure([&]() -> Status {
    Query q = db.query_uncached(listed.sql);
    bind_values(q, listed.values);
    while (q.step()) {
      if (q.int64(0) == 0) {
        out.total = q.int64(8);
        out.total_debit = read_saturating_sum(q, 9);
        out.total_kredit = read_saturating_sum(q, 11);
        continue;
      }
      JurnalRow r;
      r.tanggal = q.opt_text(1).value_or("");
      r.ref_no = q.opt_text(2).value_or("");
      r.sumber = q.opt_text(3).value_or("");
      r.keterangan = q.opt_text(4).value_or("");
      r.kode_akun = q.text(5);
      // Falls back to the code itself if the chart has no such account.
      r.nama_akun = account_name_or_code(r.kode_akun);
      r.debit = q.int64(6);
      r.kredit = q.int64(7);
      out.data.push_back(std::move(r));
    }
    return ok();
  }));
  return out;
}

// Builds the running balance in three steps: everything before the period, then the period's rows
// before the page, then the page's rows one by one. With an opening of 500, earlier rows worth 200
// and a first row adding 100, that row shows 800.
Result<BukuBesar> get_account_ledger(Db& db, std::int64_t actor_id, std::string_view kode, std::string_view start,
                                     std::string_view end, std::optional<ReportPaging> paging) {
  ORVEN_CHECK(require_admin(db, actor_id));
  const Akun* akun = find_account(kode);
  if (!akun) return fail("Akun tidak dikenal");
  ORVEN_TRY(AccountingPeriod period, parse_accounting_period(start, end));
  // The opening sums everything before the start: all history.
  ORVEN_TRY(AkunJumlah before, sum_account_before(db, *akun, period.start));
  // Without paging the limit is -1, which SQLite takes as no limit, and the offset 0 keeps all
  // rows.
  ORVEN_TRY(LedgerRows listed, read_ledger_rows(db, *akun, period, paging.value_or(ReportPaging{-1, 0})));
  BukuBesar out;
  out.akun = akun;
  if (paging) out.total = listed.count;
  // The running balance is kept exact; each answered figure saturates.
  WideInt saldo = balance(before);
  // Taken before the earlier pages are added, so the opening balance is the same on each page.
  out.saldo_awal = saturate(saldo);
  saldo += balance(listed.before_page);
  for (BukuBesarRow& r : listed.rows) {
    saldo += normal_balance(*akun, r.debit, r.kredit);
    r.saldo = saturate(saldo);
  }
  out.rows = std::move(listed.rows);
  // Uses the sums of the whole period, so a page in the middle still reports the period's closing
  // balance and not that of its last row.
  out.saldo_akhir = saturate(balance(before) + balance(listed.all));
  return out;
}

Result<NeracaSaldo> get_trial_balance(Db& db, std::int64_t actor_id, std::string_view date) {
  ORVEN_CHECK(require_admin(db, actor_id));
  // Passing the date as both ends reuses the period check for a single day.
  ORVEN_TRY(AccountingPeriod period, parse_accounting_period(date, date));
  NeracaSaldo out;
  out.per_tanggal = period.end;
  // day_after gives a text just above the date, which keeps postings of the date itself in the
  // sums.
  ORVEN_TRY(std::vector<AkunJumlah> all, sum_journal_before(db, day_after(period.end)));
  out.rows = answered(all);
  WideInt debit = 0;
  WideInt kredit = 0;
  // Totals the gross debits and credits, not the balances, and from the exact sums instead of the
  // saturated rows.
  for (const AkunJumlah& a : all) {
    debit += a.debit;
    kredit += a.kredit;
  }
  out.total_debit = saturate(debit);
  out.total_kredit = saturate(kredit);
  return out;
}

Result<LabaRugiAkun> get_account_profit_loss(Db& db, std::int64_t actor_id, std::string_view start,
                                             std::string_view end) {
  ORVEN_CHECK(require_admin(db, actor_id));
  ORVEN_TRY(AccountingPeriod period, parse_accounting_period(start, end));
  ORVEN_TRY(std::vector<AkunJumlah> all, sum_journal_by_account(db, period.start, period.end));
  std::vector<AkunJumlah> pendapatan = of_type(all, "pendapatan");
  std::vector<AkunJumlah> beban = of_type(all, "beban");
  LabaRugiAkun out;
  out.date_start = period.start;
  out.date_end = period.end;
  // Returns appear here with their own positive balance while the total subtracts them, so adding
  // up the listed balances does not give total_pendapatan.
  out.pendapatan = answered(pendapatan);
  out.beban = answered(beban);
  out.total_pendapatan = saturate(revenue_total(pendapatan));
  out.total_beban = saturate(sum_balances(beban));
  out.laba_bersih = saturate(profit(all));
  return out;
}

Result<Neraca> get_balance_sheet(Db& db, std::int64_t actor_id, std::string_view date) {
  ORVEN_CHECK(require_admin(db, actor_id));
  ORVEN_TRY(AccountingPeriod period, parse_accounting_period(date, date));
  ORVEN_TRY(std::vector<AkunJumlah> all, sum_journal_before(db, day_after(period.end)));
  std::vector<AkunJumlah> aset = of_type(all, "aset");
  std::vector<AkunJumlah> kewajiban = of_type(all, "kewajiban");
  std::vector<AkunJumlah> ekuitas = of_type(all, "ekuitas");
  // No journal leg closes profit into equity, so this covers all history up to the date, not just
  // the current year.
  WideInt laba_berjalan = profit(all);
  WideInt total_aset = sum_balances(aset);
  WideInt total_kewajiban = sum_balances(kewajiban);
  // Profit belongs to the owners, so it joins equity here. Assets of 1250 then match liabilities
  // of 400, capital of 600 and profit of 250.
  WideInt total_ekuitas = sum_balances(ekuitas) + laba_berjalan;
  Neraca out;
  out.per_tanggal = period.end;
  out.aset = answered(aset);
  out.kewajiban = answered(kewajiban);
  out.ekuitas = answered(ekuitas);
  out.laba_berjalan = saturate(laba_berjalan);
  out.total_aset = saturate(total_aset);
  out.total_kewajiban = saturate(total_kewajiban);
  out.total_ekuitas = saturate(total_ekuitas);
  // Compared on the exact sums, since saturated figures could look equal when the real ones
  // differ.
  out.seimbang = total_aset == total_kewajiban + total_ekuitas;
  return out;
}

Json to_json(const AkunSaldo& s) {
  // Reads through the account pointer, which must be set.
  return Json{{"kode", s.akun->kode}, {"nama", s.akun->nama}, {"tipe", s.akun->tipe},
              {"debit", s.debit},     {"kredit", s.kredit},   {"saldo", s.saldo}};
}

namespace {
Json list_json(const std::vector<AkunSaldo>& list) {
  Json a = Json::array();
  for (const AkunSaldo& s : list) a.push_back(to_json(s));
  return a;
}
}  // namespace

Json to_json(const JurnalPage& p) {
  Json data = Json::array();
  for (const JurnalRow& r : p.data) {
    data.push_back(Json{{"tanggal", r.tanggal},
                        {"ref_no", r.ref_no},
                        {"sumber", r.sumber},
                        {"keterangan", r.keterangan},
                        {"kode_akun", r.kode_akun},
                        {"nama_akun", r.nama_akun},
                        {"debit", r.debit},
                        {"kredit", r.kredit}});
  }
  return Json{
      {"data", std::move(data)}, {"total", p.total}, {"total_debit", p.total_debit}, {"total_kredit", p.total_kredit}};
}

Json to_json(const BukuBesar& b) {
  Json rows = Json::array();
  for (const BukuBesarRow& r : b.rows) {
    rows.push_back(Json{{"tanggal", r.tanggal},
                        {"ref_no", r.ref_no},
                        {"keterangan", r.keterangan},
                        {"debit", r.debit},
                        {"kredit", r.kredit},
                        {"saldo", r.saldo}});
  }
  Json out{{"akun", to_json(*b.akun)},
           {"saldo_awal", b.saldo_awal},
           {"rows", std::move(rows)},
           {"saldo_akhir", b.saldo_akhir}};
  // The key is left out when the ledger was read without paging.
  if (b.total) out["total"] = *b.total;
  return out;
}

Json to_json(const NeracaSaldo& n) {
  return Json{{"per_tanggal", n.per_tanggal},
              {"rows", list_json(n.rows)},
              {"total_debit", n.total_debit},
              {"total_kredit", n.total_kredit}};
}

Json to_json(const LabaRugiAkun& l) {
  return Json{{"date_start", l.date_start},
              {"date_end", l.date_end},
              {"pendapatan", list_json(l.pendapatan)},
              {"beban", list_json(l.beban)},
              {"total_pendapatan", l.total_pendapatan},
              {"total_beban", l.total_beban},
              {"laba_bersih", l.laba_bersih}};
}

Json to_json(const Neraca& n) {
  return Json{
      {"per_tanggal", n.per_tanggal},         {"aset", list_json(n.aset)},        {"kewajiban", list_json(n.kewajiban)},
      {"ekuitas", list_json(n.ekuitas)},      {"laba_berjalan", n.laba_berjalan}, {"total_aset", n.total_aset},
      {"total_kewajiban", n.total_kewajiban}, {"total_ekuitas", n.total_ekuitas}, {"seimbang", n.seimbang}};
}

}  // namespace orven::db
