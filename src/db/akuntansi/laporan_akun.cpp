// The accounting statements: the journal page, an account's ledger, the trial
// balance, the profit and loss by account and the balance sheet, all read from
// the derived journal and grouped over the chart.

#include <fmt/format.h>

#include "db/akuntansi.h"
#include "db/codec/unicode_text.h"
#include "db/fifo.h"
#include "db/laporan.h"
#include "db/user.h"

namespace orven::db {
namespace {

constexpr std::string_view kDayFrom = "substr(j.tgl,1,10) >= ?";
constexpr std::string_view kDayTo = "substr(j.tgl,1,10) <= ?";

std::int64_t normal_balance(const Akun& akun, std::int64_t debit, std::int64_t kredit) {
  return is_debit_normal(akun) ? saturating_sub(debit, kredit) : saturating_sub(kredit, debit);
}

std::vector<AkunSaldo> of_type(const std::vector<AkunSaldo>& all, std::string_view tipe) {
  std::vector<AkunSaldo> out;
  for (const AkunSaldo& s : all) {
    if (s.akun->tipe == tipe) out.push_back(s);
  }
  return out;
}

std::int64_t sum_saldo(const std::vector<AkunSaldo>& list) {
  std::int64_t total = 0;
  for (const AkunSaldo& s : list) total = saturating_add(total, s.saldo);
  return total;
}

// Sales less returns: the contra-revenue account counts against the others.
std::int64_t revenue_total(const std::vector<AkunSaldo>& pendapatan) {
  std::int64_t total = 0;
  for (const AkunSaldo& s : pendapatan) {
    total = s.akun->kode == "4200" ? saturating_sub(total, s.saldo) : saturating_add(total, s.saldo);
  }
  return total;
}

std::int64_t profit(const std::vector<AkunSaldo>& all) {
  return saturating_sub(revenue_total(of_type(all, "pendapatan")), sum_saldo(of_type(all, "beban")));
}

// The journal for the statement: over a period the bounded form, whose range
// values come first; over all history the plain text.
SqlStatement journal_for(Db& db, const std::optional<AccountingPeriod>& period) {
  bool fifo = is_fifo_active(db);
  if (period) return build_period_journal(fifo, *period);
  return {build_journal_sql(fifo), {}};
}

// The journal's debit and credit sums (alias j), saturated: the opening
// balance and the trial balance sum the whole history.
std::string debit_kredit_totals() {
  return fmt::format("COALESCE({},0), COALESCE({},0)", saturating_total_sql("j.debit"),
                     saturating_total_sql("j.kredit"));
}

void append(SqlStatement& s, std::string_view sql, std::vector<SqlValue> values = {}) {
  s.sql += sql;
  s.values.insert(s.values.end(), std::make_move_iterator(values.begin()), std::make_move_iterator(values.end()));
}

}  // namespace

Result<std::vector<AkunSaldo>> sum_journal_by_account(Db& db, std::optional<std::string_view> start,
                                                      std::string_view end) {
  std::optional<AccountingPeriod> period;
  if (start) period = AccountingPeriod{std::string(*start), std::string(end)};
  SqlStatement s = journal_for(db, period);
  s.sql = "SELECT j.akun, " + debit_kredit_totals() + " FROM (" + s.sql + ") j WHERE ";
  append(s, kDayTo, {std::string(end)});
  if (start) append(s, fmt::format(" AND {}", kDayFrom), {std::string(*start)});
  s.sql += " GROUP BY j.akun";
  std::vector<AkunSaldo> out;
  for (const Akun& a : DAFTAR_AKUN) out.push_back(AkunSaldo{&a});
  ORVEN_CHECK(db_errors_as_failure([&]() -> Status {
    Query q = db.query_uncached(s.sql);
    bind_values(q, s.values);
    while (q.step()) {
      std::string kode = q.text(0);
      std::int64_t debit = read_saturating_total(q, 1);
      std::int64_t kredit = read_saturating_total(q, 2);
      for (AkunSaldo& e : out) {
        if (e.akun->kode == kode) {
          e.debit = debit;
          e.kredit = kredit;
        }
      }
    }
    return ok();
  }));
  for (AkunSaldo& e : out) e.saldo = normal_balance(*e.akun, e.debit, e.kredit);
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
  if (!needle.empty()) {
    std::string pattern = fmt::format("%{}%", needle);
    append(condition, " AND (j.ref LIKE ? OR j.ket LIKE ?)", {pattern, pattern});
  }
  SqlStatement totals{"SELECT COUNT(*), " + debit_kredit_totals() + " FROM (" + journal.sql + ") j WHERE ",
                      journal.values};
  append(totals, condition.sql, condition.values);
  SqlStatement rows{
      "SELECT j.tgl, j.ref, j.sumber, j.ket, j.akun, j.debit, j.kredit FROM (" + journal.sql + ") j WHERE ",
      journal.values};
  append(rows, condition.sql, condition.values);
  rows.sql += "\nORDER BY j.tgl DESC, j.ref DESC, j.debit DESC";
  append_paging(rows, paging);
  JurnalPage out;
  ORVEN_CHECK(db_errors_as_failure([&]() -> Status {
    Query t = db.query_uncached(totals.sql);
    bind_values(t, totals.values);
    if (t.step()) {
      out.total = t.int64(0);
      out.total_debit = read_saturating_total(t, 1);
      out.total_kredit = read_saturating_total(t, 2);
    }
    Query q = db.query_uncached(rows.sql);
    bind_values(q, rows.values);
    while (q.step()) {
      JurnalRow r;
      r.tanggal = q.opt_text(0).value_or("");
      r.ref_no = q.opt_text(1).value_or("");
      r.sumber = q.opt_text(2).value_or("");
      r.keterangan = q.opt_text(3).value_or("");
      r.kode_akun = q.text(4);
      r.nama_akun = account_name_or_code(r.kode_akun);
      r.debit = q.int64(5);
      r.kredit = q.int64(6);
      out.data.push_back(std::move(r));
    }
    return ok();
  }));
  return out;
}

Result<BukuBesar> get_account_ledger(Db& db, std::int64_t actor_id, std::string_view kode, std::string_view start,
                                     std::string_view end) {
  ORVEN_CHECK(require_admin(db, actor_id));
  const Akun* akun = find_account(kode);
  if (!akun) return fail("Akun tidak dikenal");
  ORVEN_TRY(AccountingPeriod period, parse_accounting_period(start, end));
  BukuBesar out;
  out.akun = akun;
  // The opening sums everything before the start: all history.
  SqlStatement opening{"SELECT " + debit_kredit_totals() + " FROM (" + build_journal_sql(is_fifo_active(db)) +
                           ") j WHERE j.akun = ? AND " + "substr(j.tgl,1,10) < ?",
                       {std::string(akun->kode), period.start}};
  SqlStatement rows = journal_for(db, period);
  rows.sql = "SELECT j.tgl, j.ref, j.ket, j.debit, j.kredit FROM (" + rows.sql + ") j\nWHERE j.akun = ? AND ";
  append(rows, fmt::format("{} AND {} ORDER BY j.tgl, j.ref", kDayFrom, kDayTo),
         {std::string(akun->kode), period.start, period.end});
  ORVEN_CHECK(db_errors_as_failure([&]() -> Status {
    Query o = db.query_uncached(opening.sql);
    bind_values(o, opening.values);
    if (o.step()) out.saldo_awal = normal_balance(*akun, read_saturating_total(o, 0), read_saturating_total(o, 1));
    std::int64_t saldo = out.saldo_awal;
    Query q = db.query_uncached(rows.sql);
    bind_values(q, rows.values);
    while (q.step()) {
      BukuBesarRow r;
      r.tanggal = q.opt_text(0).value_or("");
      r.ref_no = q.opt_text(1).value_or("");
      r.keterangan = q.opt_text(2).value_or("");
      r.debit = q.int64(3);
      r.kredit = q.int64(4);
      saldo = saturating_add(saldo, normal_balance(*akun, r.debit, r.kredit));
      r.saldo = saldo;
      out.rows.push_back(std::move(r));
    }
    out.saldo_akhir = saldo;
    return ok();
  }));
  return out;
}

Result<NeracaSaldo> get_trial_balance(Db& db, std::int64_t actor_id, std::string_view date) {
  ORVEN_CHECK(require_admin(db, actor_id));
  ORVEN_TRY(AccountingPeriod period, parse_accounting_period(date, date));
  NeracaSaldo out;
  out.per_tanggal = period.end;
  ORVEN_TRY(out.rows, sum_journal_by_account(db, std::nullopt, period.end));
  for (const AkunSaldo& s : out.rows) {
    out.total_debit = saturating_add(out.total_debit, s.debit);
    out.total_kredit = saturating_add(out.total_kredit, s.kredit);
  }
  return out;
}

Result<LabaRugiAkun> get_account_profit_loss(Db& db, std::int64_t actor_id, std::string_view start,
                                             std::string_view end) {
  ORVEN_CHECK(require_admin(db, actor_id));
  ORVEN_TRY(AccountingPeriod period, parse_accounting_period(start, end));
  ORVEN_TRY(std::vector<AkunSaldo> all, sum_journal_by_account(db, period.start, period.end));
  LabaRugiAkun out;
  out.date_start = period.start;
  out.date_end = period.end;
  out.pendapatan = of_type(all, "pendapatan");
  out.beban = of_type(all, "beban");
  out.total_pendapatan = revenue_total(out.pendapatan);
  out.total_beban = sum_saldo(out.beban);
  out.laba_bersih = saturating_sub(out.total_pendapatan, out.total_beban);
  return out;
}

Result<Neraca> get_balance_sheet(Db& db, std::int64_t actor_id, std::string_view date) {
  ORVEN_CHECK(require_admin(db, actor_id));
  ORVEN_TRY(AccountingPeriod period, parse_accounting_period(date, date));
  ORVEN_TRY(std::vector<AkunSaldo> all, sum_journal_by_account(db, std::nullopt, period.end));
  Neraca out;
  out.per_tanggal = period.end;
  out.aset = of_type(all, "aset");
  out.kewajiban = of_type(all, "kewajiban");
  out.ekuitas = of_type(all, "ekuitas");
  out.laba_berjalan = profit(all);
  out.total_aset = sum_saldo(out.aset);
  out.total_kewajiban = sum_saldo(out.kewajiban);
  out.total_ekuitas = saturating_add(sum_saldo(out.ekuitas), out.laba_berjalan);
  out.seimbang = out.total_aset == saturating_add(out.total_kewajiban, out.total_ekuitas);
  return out;
}

Json to_json(const AkunSaldo& s) {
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
  return Json{{"akun", to_json(*b.akun)},
              {"saldo_awal", b.saldo_awal},
              {"rows", std::move(rows)},
              {"saldo_akhir", b.saldo_akhir}};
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
