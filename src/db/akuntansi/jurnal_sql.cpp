// The chart of accounts, the accounting period check and the derived journal
// text.

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>

#include "db/akuntansi.h"
#include "db/codec/unicode_text.h"
#include "db/laporan.h"
#include "db/store/money.h"

namespace orven::db {

const std::array<Akun, 16> DAFTAR_AKUN = {{
    {"1100", "Kas", "aset"},
    {"1200", "Piutang Usaha", "aset"},
    {"1300", "Persediaan", "aset"},
    {"2100", "Hutang Usaha", "kewajiban"},
    {"3100", "Modal", "ekuitas"},
    {"4100", "Penjualan", "pendapatan"},
    {"4200", "Retur Penjualan", "pendapatan"},
    {"5100", "Harga Pokok Penjualan", "beban"},
    {"5200", "Selisih Persediaan", "beban"},
    {"6100", "Beban Gaji", "beban"},
    {"6200", "Beban Sewa", "beban"},
    {"6300", "Beban Listrik, Air & Internet", "beban"},
    {"6400", "Beban Transportasi", "beban"},
    {"6500", "Beban Perlengkapan", "beban"},
    {"6600", "Beban Pajak & Retribusi", "beban"},
    {"6900", "Beban Lain-lain", "beban"},
}};

const Akun* find_account(std::string_view kode) {
  for (const Akun& a : DAFTAR_AKUN) {
    if (a.kode == kode) return &a;
  }
  return nullptr;
}

std::string account_name_or_code(std::string_view kode) {
  const Akun* a = find_account(kode);
  return std::string(a ? a->nama : kode);
}

bool is_debit_normal(const Akun& akun) { return akun.tipe == "aset" || akun.tipe == "beban" || akun.kode == "4200"; }

Json to_json(const Akun& a) { return Json{{"kode", a.kode}, {"nama", a.nama}, {"tipe", a.tipe}}; }

Result<AccountingPeriod> parse_accounting_period(std::string_view start, std::string_view end) {
  // The report date reader takes only the zero-padded form, so the trimmed
  // text is already the rewritten date.
  auto s = parse_report_date(start);
  if (!s) return fail("Tanggal awal tidak valid");
  auto e = parse_report_date(end);
  if (!e) return fail("Tanggal akhir tidak valid");
  if (*e < *s) return fail("Tanggal awal melebihi tanggal akhir");
  return AccountingPeriod{std::string(trim_white_space(start)), std::string(trim_white_space(end))};
}

namespace {

// The journal's columns, named by a first row that is never read.
constexpr std::string_view kColumns =
    "NULL AS tgl, NULL AS ref, NULL AS sumber, NULL AS ket, NULL AS akun, 0 AS debit, 0 AS kredit";

constexpr std::string_view kCashPart = "CASE WHEN pj.kredit = 1 THEN pj.bayar ELSE pj.total_harga END";
// What a credit sale leaves owing.
constexpr std::string_view kCreditPart = "pj.total_harga - pj.bayar";

constexpr std::string_view kExpenseAccount =
    "CASE TRIM(COALESCE(kategori,'')) WHEN 'Gaji' THEN '6100' WHEN 'Sewa' THEN '6200' "
    "WHEN 'Listrik / Air / Internet' THEN '6300' WHEN 'Transportasi' THEN '6400' "
    "WHEN 'Perlengkapan' THEN '6500' WHEN 'Pajak & Retribusi' THEN '6600' ELSE '6900' END";
// Every account kExpenseAccount names.
const std::vector<std::string_view> kExpenseAccounts = {"6100", "6200", "6300", "6400", "6500", "6600", "6900"};

std::string return_cost(bool fifo) { return fifo ? "COALESCE(r.total_hpp_fifo, r.total_hpp)" : "r.total_hpp"; }

// Every sale's cost, worked out once for its two legs (HPP and stock out):
// with a period, through each sale's own lines; without one, the costs of all
// sales grouped once.
std::string sale_costs_cte(bool fifo, const std::string& sale_range) {
  const std::string cost = saturated_sum_sql(line_cost_sql(fifo));
  if (!sale_range.empty()) {
    return fmt::format(
        "WITH hpp AS MATERIALIZED (SELECT x.created_at AS created_at, x.id_penjualan AS id_penjualan, x.h AS h "
        "FROM (SELECT pj.created_at AS created_at, pj.id_penjualan AS id_penjualan, "
        "(SELECT {} FROM penjualan_detail pd WHERE pd.id_penjualan = pj.id_penjualan) AS h "
        "FROM penjualan pj WHERE pj.status = 'selesai'{}) x WHERE x.h > 0) ",
        cost, sale_range);
  }
  return fmt::format(
      "WITH hpp AS MATERIALIZED (SELECT pj.created_at AS created_at, pj.id_penjualan AS id_penjualan, x.h AS h "
      "FROM penjualan pj JOIN (SELECT pd.id_penjualan AS id, {} AS h FROM penjualan_detail pd "
      "GROUP BY pd.id_penjualan) x ON x.id = pj.id_penjualan WHERE pj.status = 'selesai' AND x.h > 0) ",
      cost);
}

// The ranges of a period, on numbered values that every leg shares: ?1 the
// first day, ?2 the text above the last day (after_day), ?3 the last day.
// A statement around the journal numbers its own "?" from 4 on.
constexpr std::string_view kSaleRange = " AND pj.created_at >= ?1 AND pj.created_at < ?2";
constexpr std::string_view kReturnRange = " AND r.created_at >= ?1 AND r.created_at < ?2";

// The statements' own day filter on a leg's date, so that a leg without a
// timestamp index reads only the period's rows before any per-row lookup:
// the same test the caller makes on j.tgl, on the value that becomes j.tgl.
std::string day_range(bool bounded, std::string_view date) {
  if (!bounded) return "";
  return fmt::format(" AND substr({0},1,10) >= ?1 AND substr({0},1,10) <= ?3", date);
}

// How a leg's sums by account are read over a span of history: from its own
// rows; as the leg before it with debit and credit swapped (both legs post
// the same amounts of the same rows), so its rows are valued once; for the
// sales' cost, from the kept day totals where they hold it as the lines do;
// for the sales' own amounts (cash, credit, revenue), from the kept day
// totals and the credit sales where those hold the sales' totals; and for
// the returns' cash or credit leg, from the returns alone and the
// returns of the credit sales.
enum class LegSums { kOwn, kMirror, kSaleCost, kSaleTotal, kReturnByCredit };

// One leg: its rows (tgl, ref, sumber, ket, akun, debit, kredit) and its one
// account, empty when the account varies by row; then `choices` holds every
// account its rows can name. A stock leg also names the movements it values
// (alias s, "table s WHERE ..."): its debit is each movement's value where
// above 0, which its sums take once per movement (the value looks up a
// buying price).
struct JournalLeg {
  std::string sql;
  std::string_view akun;
  LegSums sums = LegSums::kOwn;
  std::string stock_movements;
  std::vector<std::string_view> choices = {};
};

// The legs in their order. With a period, the sale and return legs end with
// a timestamp range and the others with the day range.
std::vector<JournalLeg> journal_legs(bool fifo, bool bounded) {
  const std::string sale_range = bounded ? std::string(kSaleRange) : "";
  const std::string return_range = bounded ? std::string(kReturnRange) : "";
  const std::string rc = return_cost(fifo);
  const std::string payment_days = day_range(bounded, "k.tanggal");
  const std::string purchase_days = day_range(bounded, "pb.created_at");
  const std::string expense_days = day_range(bounded, "COALESCE(NULLIF(tanggal,''), created_at)");
  const std::string stock_days = day_range(bounded, "s.tanggal");
  // With a period the stock legs walk their day index: most stock rows are
  // opening stock, so the index on the source would read nearly all of them.
  // A unary plus keeps the same test off that index.
  const std::string_view mark = bounded ? "+" : "";
  const std::string opening_stock = fmt::format("stok_masuk s WHERE {}s.sumber = 'stok_awal'", mark);
  const std::string stock_short = fmt::format("stok_keluar s WHERE {}s.sumber IN ('penyesuaian','opname')", mark);
  const std::string stock_over = fmt::format("stok_masuk s WHERE {}s.sumber IN ('penyesuaian','opname')", mark);
  const std::string& stock_value = stock_movement_value_sql();
  return {
      {fmt::format("SELECT pj.created_at, pj.id_penjualan, 'penjualan', 'Penjualan', '1100', {0}, 0 "
                   "FROM penjualan pj WHERE pj.status = 'selesai' AND {0} > 0{1}",
                   kCashPart, sale_range),
       "1100",
       LegSums::kSaleTotal,
       {}},
      {fmt::format("SELECT pj.created_at, pj.id_penjualan, 'penjualan', 'Penjualan kredit', '1200', "
                   "{0}, 0 FROM penjualan pj WHERE pj.status = 'selesai' AND pj.kredit = 1 AND {0} > 0{1}",
                   kCreditPart, sale_range),
       "1200",
       LegSums::kSaleTotal,
       {}},
      {fmt::format("SELECT pj.created_at, pj.id_penjualan, 'penjualan', 'Penjualan', '4100', 0, pj.total_harga "
                   "FROM penjualan pj WHERE pj.status = 'selesai' AND pj.total_harga > 0{}",
                   sale_range),
       "4100",
       LegSums::kSaleTotal,
       {}},
      {"SELECT hpp.created_at, hpp.id_penjualan, 'penjualan', 'HPP', '5100', hpp.h, 0 FROM hpp",
       "5100",
       LegSums::kSaleCost,
       {}},
      {"SELECT hpp.created_at, hpp.id_penjualan, 'penjualan', 'Persediaan keluar', '1300', 0, hpp.h FROM hpp",
       "1300",
       LegSums::kMirror,
       {}},
      {fmt::format("SELECT r.created_at, r.no_retur, 'retur', 'Retur penjualan', '4200', r.total_refund, 0 "
                   "FROM retur_penjualan r WHERE r.status = 'selesai' AND r.total_refund > 0{}",
                   return_range),
       "4200",
       LegSums::kOwn,
       {}},
      {fmt::format("SELECT r.created_at, r.no_retur, 'retur', 'Retur penjualan', "
                   "CASE WHEN pj.kredit = 1 THEN '1200' ELSE '1100' END, 0, r.total_refund "
                   "FROM retur_penjualan r CROSS JOIN penjualan pj ON pj.id_penjualan = r.id_penjualan "
                   "WHERE r.status = 'selesai' AND r.total_refund > 0{}",
                   return_range),
       "",
       LegSums::kReturnByCredit,
       {},
       {"1100", "1200"}},
      {fmt::format("SELECT r.created_at, r.no_retur, 'retur', 'Persediaan kembali', '1300', {0}, 0 "
                   "FROM retur_penjualan r WHERE r.status = 'selesai' AND {0} > 0{1}",
                   rc, return_range),
       "1300",
       LegSums::kOwn,
       {}},
      {fmt::format("SELECT r.created_at, r.no_retur, 'retur', 'HPP retur', '5100', 0, {0} "
                   "FROM retur_penjualan r WHERE r.status = 'selesai' AND {0} > 0{1}",
                   rc, return_range),
       "5100",
       LegSums::kMirror,
       {}},
      {fmt::format("SELECT k.tanggal, k.id_ref, 'piutang', 'Terima pembayaran piutang', '1100', k.jumlah, 0 "
                   "FROM pembayaran_kredit k WHERE k.jenis = 'piutang' AND k.status = 'aktif'{}",
                   payment_days),
       "1100",
       LegSums::kOwn,
       {}},
      {fmt::format("SELECT k.tanggal, k.id_ref, 'piutang', 'Terima pembayaran piutang', '1200', 0, k.jumlah "
                   "FROM pembayaran_kredit k WHERE k.jenis = 'piutang' AND k.status = 'aktif'{}",
                   payment_days),
       "1200",
       LegSums::kMirror,
       {}},
      {fmt::format("SELECT k.tanggal, 'PB-' || k.id_ref, 'hutang', 'Bayar hutang supplier', '2100', k.jumlah, 0 "
                   "FROM pembayaran_kredit k WHERE k.jenis = 'hutang' AND k.status = 'aktif'{}",
                   payment_days),
       "2100",
       LegSums::kOwn,
       {}},
      {fmt::format("SELECT k.tanggal, 'PB-' || k.id_ref, 'hutang', 'Bayar hutang supplier', '1100', 0, k.jumlah "
                   "FROM pembayaran_kredit k WHERE k.jenis = 'hutang' AND k.status = 'aktif'{}",
                   payment_days),
       "1100",
       LegSums::kMirror,
       {}},
      {fmt::format("SELECT pb.created_at, pb.no_faktur, 'pembelian', 'Pembelian', '1300', pb.total_harga - pb.diskon, "
                   "0 FROM pembelian pb WHERE pb.status = 'selesai' AND pb.total_harga - pb.diskon > 0{}",
                   purchase_days),
       "1300",
       LegSums::kOwn,
       {}},
      {fmt::format("SELECT pb.created_at, pb.no_faktur, 'pembelian', 'Pembelian tunai', '1100', 0, "
                   "MIN(pb.bayar, pb.total_harga - pb.diskon) FROM pembelian pb WHERE pb.status = 'selesai' "
                   "AND MIN(pb.bayar, pb.total_harga - pb.diskon) > 0{}",
                   purchase_days),
       "1100",
       LegSums::kOwn,
       {}},
      {fmt::format("SELECT pb.created_at, pb.no_faktur, 'pembelian', 'Pembelian kredit', '2100', 0, "
                   "pb.total_harga - pb.diskon - pb.bayar FROM pembelian pb WHERE pb.status = 'selesai' "
                   "AND pb.total_harga - pb.diskon - pb.bayar > 0{}",
                   purchase_days),
       "2100",
       LegSums::kOwn,
       {}},
      {fmt::format("SELECT COALESCE(NULLIF(tanggal,''), created_at), 'BY-' || id_pengeluaran, 'biaya', deskripsi, "
                   "{}, nominal, 0 FROM pengeluaran WHERE status = 'aktif' AND nominal > 0{}",
                   kExpenseAccount, expense_days),
       "",
       LegSums::kOwn,
       {},
       kExpenseAccounts},
      {fmt::format("SELECT COALESCE(NULLIF(tanggal,''), created_at), 'BY-' || id_pengeluaran, 'biaya', deskripsi, "
                   "'1100', 0, nominal FROM pengeluaran WHERE status = 'aktif' AND nominal > 0{}",
                   expense_days),
       "1100",
       LegSums::kMirror,
       {}},
      {fmt::format("SELECT s.tanggal, COALESCE(s.no_referensi,'stok awal'), 'stok_awal', 'Stok awal', '1300', {0}, 0 "
                   "FROM {2}{1} AND {0} > 0",
                   stock_value, stock_days, opening_stock),
       "1300", LegSums::kOwn, opening_stock},
      {fmt::format("SELECT s.tanggal, COALESCE(s.no_referensi,'stok awal'), 'stok_awal', 'Stok awal', '3100', 0, {0} "
                   "FROM {2}{1} AND {0} > 0",
                   stock_value, stock_days, opening_stock),
       "3100",
       LegSums::kMirror,
       {}},
      {fmt::format("SELECT s.tanggal, COALESCE(s.no_referensi,s.sumber), s.sumber, 'Selisih stok kurang', '5200', "
                   "{0}, 0 FROM {2}{1} AND {0} > 0",
                   stock_value, stock_days, stock_short),
       "5200", LegSums::kOwn, stock_short},
      {fmt::format("SELECT s.tanggal, COALESCE(s.no_referensi,s.sumber), s.sumber, 'Selisih stok kurang', '1300', "
                   "0, {0} FROM {2}{1} AND {0} > 0",
                   stock_value, stock_days, stock_short),
       "1300",
       LegSums::kMirror,
       {}},
      {fmt::format("SELECT s.tanggal, COALESCE(s.no_referensi,s.sumber), s.sumber, 'Selisih stok lebih', '1300', "
                   "{0}, 0 FROM {2}{1} AND {0} > 0",
                   stock_value, stock_days, stock_over),
       "1300", LegSums::kOwn, stock_over},
      {fmt::format("SELECT s.tanggal, COALESCE(s.no_referensi,s.sumber), s.sumber, 'Selisih stok lebih', '5200', "
                   "0, {0} FROM {2}{1} AND {0} > 0",
                   stock_value, stock_days, stock_over),
       "5200",
       LegSums::kMirror,
       {}},
  };
}

std::string join_legs(bool fifo, bool bounded) {
  std::string sql = sale_costs_cte(fifo, bounded ? std::string(kSaleRange) : "");
  sql += fmt::format("SELECT * FROM (SELECT {} WHERE 0", kColumns);
  for (const JournalLeg& leg : journal_legs(fifo, bounded)) sql += " UNION ALL " + leg.sql;
  sql += ")";
  return sql;
}

// Whether a leg's rows can be on the account.
bool posts_to(const JournalLeg& leg, const Akun& akun) {
  if (!leg.akun.empty()) return leg.akun == akun.kode;
  return std::find(leg.choices.begin(), leg.choices.end(), akun.kode) != leg.choices.end();
}

// Whether the sums of leg i are read for the account (every leg without
// one): its rows can be on it, or the leg after it mirrors it onto it.
bool summed_for(const std::vector<JournalLeg>& legs, std::size_t i, const Akun* only) {
  if (only == nullptr || posts_to(legs[i], *only)) return true;
  return i + 1 < legs.size() && legs[i + 1].sums == LegSums::kMirror && posts_to(legs[i + 1], *only);
}

// Whether leg i reads the sales' cost worked out by sale_costs_cte: the cost
// leg and the stock leg mirroring it.
bool reads_sale_costs(const std::vector<JournalLeg>& legs, std::size_t i) {
  return legs[i].sums == LegSums::kSaleCost ||
         (i > 0 && legs[i].sums == LegSums::kMirror && legs[i - 1].sums == LegSums::kSaleCost);
}

// The first text above every text that begins with the day: the day with its
// last character raised by one ("2025-02-28" gives "2025-02-29", "2025-02-19"
// gives "2025-02-1:"). Any timestamp whose first ten characters are the day or
// earlier sorts below it, whatever follows them. The timestamp columns have
// TEXT affinity, so a number written there is stored as text and compares the
// same way.
std::string after_day(std::string day) {
  day.back() = static_cast<char>(day.back() + 1);
  return day;
}

// The sums of each leg over its rows dated before ?1, one statement: per leg
// a row (leg number, account, the two columns of saturating_sum_sql of debit,
// of kredit), or a row per account where the account varies. A mirrored leg
// has none; the sales' cost legs none when their cost is read apart.
// With `only`, the legs whose sums that account needs alone; empty when none
// is read from its rows.
//
// The returns' cash or credit leg names its account by its sale's credit
// mark: summed through a lookup of every return's sale, years of returns
// read as many sales scattered over the file (seconds where the file is not
// in memory). Every return's sale exists (the link is a foreign key, kept
// on every connection and checked after an import), so the credit sales'
// returns are summed through the credit sales' index (few) and those on
// cash are all the returns less them.
// The two sums the leg's row reads, as named tables for the statement's
// WITH: the credit sales' returns (r<leg>c) and all the returns (r<leg>a),
// each the two columns of saturating_sum_sql.
std::vector<std::string> returns_by_credit_with(std::size_t leg) {
  constexpr std::string_view kCounted =
      "r.status = 'selesai' AND r.total_refund > 0 AND substr(r.created_at,1,10) < ?1";
  const std::string halves = saturating_sum_sql("r.total_refund");
  return {fmt::format("r{}c(h, l) AS (SELECT {} FROM penjualan pj INDEXED BY idx_penjualan_kredit CROSS JOIN "
                      "retur_penjualan r ON r.id_penjualan = pj.id_penjualan WHERE pj.kredit = 1 AND {})",
                      leg, halves, kCounted),
          fmt::format("r{}a(h, l) AS (SELECT {} FROM retur_penjualan r WHERE {})", leg, halves, kCounted)};
}

std::string returns_by_credit_sums_sql(std::size_t leg) {
  return fmt::format(
      "SELECT {0}, '1200', 0, 0, c.h, c.l FROM r{0}c c UNION ALL "
      "SELECT {0}, '1100', 0, 0, a.h - c.h, a.l - c.l FROM r{0}a a, r{0}c c",
      leg);
}
std::string journal_leg_sums_sql(const std::vector<JournalLeg>& legs, bool fifo, bool costs_apart, bool totals_apart,
                                 const Akun* only) {
  bool costs_read = false;
  std::vector<std::string> with;
  std::vector<std::string> select;
  for (std::size_t i = 0; i < legs.size(); ++i) {
    const JournalLeg& leg = legs[i];
    if (leg.sums == LegSums::kMirror || (costs_apart && leg.sums == LegSums::kSaleCost) ||
        (totals_apart && leg.sums == LegSums::kSaleTotal) || !summed_for(legs, i, only))
      continue;
    costs_read = costs_read || leg.sums == LegSums::kSaleCost;
    if (leg.sums == LegSums::kReturnByCredit) {
      for (std::string& sums : returns_by_credit_with(i)) with.push_back(std::move(sums));
      select.push_back(returns_by_credit_sums_sql(i));
      continue;
    }
    if (!leg.stock_movements.empty()) {
      with.push_back(fmt::format("l{}(v) AS MATERIALIZED (SELECT {} FROM {} AND +substr(s.tanggal,1,10) < ?1)", i,
                                 stock_movement_value_sql(), leg.stock_movements));
      select.push_back(
          fmt::format("SELECT {}, '{}', {}, 0, 0 FROM l{} WHERE v > 0", i, leg.akun, saturating_sum_sql("v"), i));
      continue;
    }
    with.push_back(fmt::format("l{}(tgl, ref, sumber, ket, akun, debit, kredit) AS ({})", i, leg.sql));
    select.push_back(fmt::format("SELECT {}, {}, {}, {} FROM l{} WHERE substr(tgl,1,10) < ?1{}", i,
                                 leg.akun.empty() ? "akun" : fmt::format("'{}'", leg.akun), saturating_sum_sql("debit"),
                                 saturating_sum_sql("kredit"), i, leg.akun.empty() ? " GROUP BY akun" : ""));
  }
  if (select.empty()) return "";
  if (costs_read) with.insert(with.begin(), sale_costs_cte(fifo, "").substr(std::string_view("WITH ").size()));
  std::string head = with.empty() ? "" : fmt::format("WITH {} ", fmt::join(with, ", "));
  return head + fmt::format("{}", fmt::join(select, " UNION ALL "));
}

}  // namespace

std::string build_journal_sql(bool fifo) { return join_legs(fifo, false); }

SaleSumsNeeded sale_sums_needed(const Akun* only) {
  const std::vector<JournalLeg> legs = journal_legs(false, false);
  SaleSumsNeeded out;
  for (std::size_t i = 0; i < legs.size(); ++i) {
    if (!summed_for(legs, i, only)) continue;
    out.cost = out.cost || legs[i].sums == LegSums::kSaleCost;
    out.totals = out.totals || legs[i].sums == LegSums::kSaleTotal;
  }
  return out;
}

SqlStatement build_period_journal(bool fifo, const AccountingPeriod& period) {
  return SqlStatement{join_legs(fifo, true), {period.start, after_day(period.end), period.end}};
}

SqlStatement build_account_period_journal(bool fifo, const AccountingPeriod& period, const Akun& akun) {
  const std::vector<JournalLeg> legs = journal_legs(fifo, true);
  bool costs_read = false;
  std::string sql = fmt::format("SELECT * FROM (SELECT NULL AS leg, {} WHERE 0", kColumns);
  for (std::size_t i = 0; i < legs.size(); ++i) {
    if (!posts_to(legs[i], akun)) continue;
    costs_read = costs_read || reads_sale_costs(legs, i);
    sql += fmt::format(" UNION ALL SELECT {}, * FROM ({})", i, legs[i].sql);
  }
  sql += ")";
  // Only the legs on the sales' cost read it: a cash ledger costs no sale.
  if (costs_read) sql = sale_costs_cte(fifo, std::string(kSaleRange)) + sql;
  return SqlStatement{std::move(sql), {period.start, after_day(period.end), period.end}};
}

std::string credit_sale_totals_before_sql() {
  return fmt::format(
      "SELECT {}, {}, {} FROM penjualan pj INDEXED BY idx_penjualan_kredit WHERE pj.kredit = 1 "
      "AND pj.status = 'selesai' AND substr(pj.created_at,1,10) < ?1",
      saturating_sum_sql(fmt::format("CASE WHEN {0} > 0 THEN {0} END", kCashPart)),
      saturating_sum_sql("CASE WHEN pj.total_harga > 0 THEN pj.total_harga END"),
      saturating_sum_sql(fmt::format("CASE WHEN {0} > 0 THEN {0} END", kCreditPart)));
}

Result<std::vector<AkunJumlah>> sum_journal_legs_before(Db& db, bool fifo, std::string_view day,
                                                        std::optional<WideInt> sale_cost,
                                                        std::optional<SaleTotalSums> sale_totals, const Akun* only) {
  const std::vector<JournalLeg> legs = journal_legs(fifo, false);
  struct Sums {
    WideInt debit = 0;
    WideInt kredit = 0;
  };
  std::vector<Sums> by_leg(legs.size());
  std::vector<AkunJumlah> out;
  for (const Akun& a : DAFTAR_AKUN) out.push_back(AkunJumlah{&a});
  auto add = [&](std::string_view kode, WideInt debit, WideInt kredit) {
    if (only != nullptr && kode != only->kode) return;
    for (AkunJumlah& e : out) {
      if (e.akun->kode == kode) {
        e.debit += debit;
        e.kredit += kredit;
      }
    }
  };
  ORVEN_CHECK(db_errors_as_failure([&]() -> Status {
    std::string sql = journal_leg_sums_sql(legs, fifo, sale_cost.has_value(), sale_totals.has_value(), only);
    if (sql.empty()) return ok();
    Query q = db.query_uncached(sql);
    q.bind_all(std::string(day));
    while (q.step()) {
      Sums s{read_wide_sum(q, 2), read_wide_sum(q, 4)};
      Sums& leg = by_leg[static_cast<std::size_t>(q.int64(0))];
      leg.debit += s.debit;
      leg.kredit += s.kredit;
      if (!q.is_null(1)) add(q.text(1), s.debit, s.kredit);
    }
    return ok();
  }));
  for (std::size_t i = 0; i < legs.size(); ++i) {
    const JournalLeg& leg = legs[i];
    if (!summed_for(legs, i, only)) continue;
    if (leg.sums == LegSums::kSaleCost && sale_cost) {
      by_leg[i] = Sums{*sale_cost, 0};
      add(leg.akun, *sale_cost, 0);
    } else if (leg.sums == LegSums::kSaleTotal && sale_totals) {
      by_leg[i] = leg.akun == "1100"   ? Sums{sale_totals->cash, 0}
                  : leg.akun == "1200" ? Sums{sale_totals->credit, 0}
                                       : Sums{0, sale_totals->revenue};
      add(leg.akun, by_leg[i].debit, by_leg[i].kredit);
    } else if (leg.sums == LegSums::kMirror) {
      by_leg[i] = Sums{by_leg[i - 1].kredit, by_leg[i - 1].debit};
      add(leg.akun, by_leg[i].debit, by_leg[i].kredit);
    }
  }
  return out;
}

std::string day_after(std::string_view day) { return after_day(std::string(day)); }

}  // namespace orven::db
