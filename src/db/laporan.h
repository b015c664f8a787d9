#pragma once
// Reports: the one report filter and its period rules, the one sales summary,
// the sales, sales-line, gross-profit, profit-and-loss and FIFO cost reports,
// the expense records and the report CSV export.
//
// The services take the caller's connection and only read; other reports and
// the dashboard call them. Filter values reach SQL only as bound values: every
// condition is SQL text with "?" placeholders plus the values in their order.
//
// Every statement is driven by the range on the sale's or the return's
// timestamp, whatever else the filter holds, so a report costs by its period
// and not by the years stored. Without statistics SQLite would otherwise prefer
// the cashier, member or product index (all years of them); the conditions on
// those columns are therefore written "+pj.id_user = ?" and the joins put the
// dated table first ("CROSS JOIN" keeps that order). Both change no result.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/args.h"
#include "base/command.h"
#include "base/json.h"
#include "base/result.h"
#include "base/write_target.h"
#include "db/fifo.h"
#include "db/store/database.h"
#include "db/store/money.h"
#include "db/store/sql_values.h"
#include "platform/large_pages.h"

namespace orven::db {

// ---- Filter and period rules ---------------------------------------------------------

struct LaporanFilter {
  std::string date_start;  // year-month-day
  std::string date_end;    // inclusive
  std::optional<std::int64_t> id_user;
  std::optional<std::int64_t> id_member;
  std::optional<std::int64_t> id_kategori;
  std::optional<std::int64_t> id_produk;
  std::optional<std::int64_t> id_satuan;
  std::optional<std::string> status;  // "void", "semua", else the live sales
  std::optional<bool> hanya_bonus;
};

// The "filter" argument; a field given twice, a missing date or a value of the
// wrong type rejects the call before any work.
LaporanFilter read_laporan_filter(const Field& field);

// A category, product, unit or bonus-only choice: reports then work on the
// matching lines.
bool has_line_filter(const LaporanFilter& filter);

// SQL text with "?" placeholders and the values bound to them, in order.
struct SqlCondition {
  std::string sql;
  std::vector<SqlValue> values;
};
// A whole statement is the same pair.
using SqlStatement = SqlCondition;

// A report date: after trimming, exactly "YYYY-MM-DD" naming a real day.
// A looser reading would take "2025-2-1", whose bound "2025-2-1 00:00:00"
// compares wrongly with the stored timestamps.
std::optional<std::chrono::sys_days> parse_report_date(std::string_view text);
// A day as the reports bind it: "YYYY-MM-DD".
std::string ymd_text(std::chrono::sys_days day);

struct ReportDates {
  std::chrono::sys_days start;
  std::chrono::sys_days end;
};
// "Tanggal awal tidak valid", "Tanggal akhir tidak valid", "Tanggal awal
// melebihi tanggal akhir" or "Rentang maksimal 366 hari".
Result<ReportDates> validate_report_dates(const LaporanFilter& filter);

// Sale headers (alias pj) of the period; status none or not "void"/"semua":
// the live sales.
SqlCondition build_sale_filter(const LaporanFilter& filter, std::optional<std::string_view> status);
// Sale lines (pd, with data_produk dp): empty without a line filter, else
// beginning with " AND ".
SqlCondition build_line_filter(const LaporanFilter& filter);
// build_sale_filter, and under a line filter only sales having a matching line.
SqlCondition build_sale_filter_with_lines(const LaporanFilter& filter, std::optional<std::string_view> status);

// The filter moved to the period of equal length just before it.
Result<LaporanFilter> previous_period_filter(const LaporanFilter& filter);

// "hari": every day "YYYY-MM-DD" from start to end; otherwise every month "YYYY-MM".
std::vector<std::string> list_period_keys(std::string_view grouping, std::chrono::sys_days start,
                                          std::chrono::sys_days end);

// The first column of the first row of a SELECT; no row or a failure gives the
// database layer's text.
Result<std::int64_t> query_count(Db& db, std::string_view sql, const std::vector<SqlValue>& values);

// The exact sum in the first two columns of the first row, as a statement's
// saturating_sum_sql makes them; a failure gives the database layer's text.
Result<WideInt> query_wide_sum(Db& db, std::string_view sql, const std::vector<SqlValue>& values);

// The paged report lists: limit clamped to 1..500, page at least 1.
struct ReportPaging {
  std::int64_t limit = 1;
  std::int64_t offset = 0;
};
ReportPaging report_paging(std::int64_t page, std::int64_t limit);
// Ends a list statement with " LIMIT ? OFFSET ?" and binds the two.
void append_paging(SqlStatement& s, ReportPaging paging);

// The filter's own status, for the lists that honour it.
std::optional<std::string_view> list_status(const LaporanFilter& filter);

// ---- Sales summary -------------------------------------------------------------------

struct RingkasanPenjualan {
  std::int64_t jumlah_transaksi = 0;
  std::int64_t total_item = 0;
  std::int64_t penjualan_kotor = 0;
  std::int64_t diskon_promo = 0;
  std::int64_t potongan_point = 0;
  std::int64_t penjualan_bersih = 0;
  std::int64_t hpp = 0;
  std::int64_t laba_kotor = 0;
  double margin_kotor = 0;
  std::int64_t rata_rata = 0;
  std::int64_t hpp_estimasi_count = 0;
  std::int64_t void_jumlah = 0;
  std::int64_t void_total = 0;
  std::int64_t retur_jumlah = 0;
  std::int64_t retur_total = 0;
  std::int64_t retur_hpp = 0;
  bool tanpa_alokasi_point = false;
  bool konsisten = true;
  // The figures above as summed, before they saturate: a figure another
  // report derives from them (a net profit, a margin, a difference of two
  // methods) is worked out from these, never from the saturated ones.
  struct Exact {
    WideInt penjualan_bersih = 0;
    WideInt hpp = 0;
    WideInt laba_kotor = 0;
  } exact;
};
Json to_json(const RingkasanPenjualan& r);

// part / base in percent with one decimal, halves away from zero; 0 when base
// is 0. Taken from the exact sums, so a base past 64 bits keeps its margin.
double margin_percent(WideInt part, WideInt base);

// The buying price of a sold unit (pd): its snapshot, else the unit's current
// buying price, else 0.
extern const std::string_view kUnitBuyingPriceSql;
// The cost of a sale line (pd): under FIFO the line's FIFO cost when it has
// one, else the quantity times the unit buying price.
std::string line_cost_sql(bool fifo);
// The value of a stock movement (alias s, on stok_masuk or stok_keluar): its
// base quantity at the current buying price of the product's smallest unit,
// 0 for a product without units; a whole number, saturated past 64 bits.
const std::string& stock_movement_value_sql();

// The statements of the summary, in the order it runs them: sales (headers, or
// matching lines under a line filter), lines (none under a line filter),
// returns (none when only bonus lines count), voids. Each money sum takes the
// two columns of saturating_sum_sql, read exact with read_wide_sum:
//   sales:   count, items, total (or the lines' subtotal), then discount and
//            points (headers) or cost and the estimated-cost count (lines);
//   lines:   cost, estimated-cost count, subtotal, and a second part of the
//            cost (the kept day totals keep the lines costed at today's
//            buying price apart; 0 on the records);
//   returns: count, refund, cost;  voids: count, total.
struct SummaryStatements {
  SqlStatement sales;
  std::optional<SqlStatement> lines;
  std::optional<SqlStatement> returns;
  SqlStatement voids;
};
// The dates must have been checked.
SummaryStatements summary_statements(const LaporanFilter& filter, bool fifo);

// True when the filter has no cashier, member or line condition: its summary
// and its per-day or per-month recap come from the kept day totals.
bool reads_day_totals(const LaporanFilter& filter);
// The summary's statements on the kept day totals (the returns' statement as
// on the records); none when the filter does not read them. The dates must
// have been checked.
std::optional<SummaryStatements> day_total_summary_statements(const LaporanFilter& filter, bool fifo);

// The sales of the filter's period condensed, under the FIFO method when fifo;
// from the kept day totals where the filter allows.
Result<RingkasanPenjualan> summarize_sales(Db& db, const LaporanFilter& filter, bool fifo);
// The same, always from the sales and their lines.
Result<RingkasanPenjualan> summarize_sales_from_records(Db& db, const LaporanFilter& filter, bool fifo);

// ---- Sales report --------------------------------------------------------------------

struct RekapPenjualan {
  std::string label;
  std::int64_t jumlah_transaksi = 0;
  std::int64_t total_item = 0;
  std::int64_t penjualan_kotor = 0;
  std::int64_t diskon_promo = 0;
  std::int64_t potongan_point = 0;
  std::int64_t penjualan_bersih = 0;
};

struct TransaksiPenjualan {
  std::string id_penjualan;
  std::string created_at;
  std::string nama_kasir;
  std::optional<std::string> nama_member;
  std::int64_t total_item = 0;
  std::int64_t penjualan_kotor = 0;
  std::int64_t diskon_promo = 0;
  std::int64_t potongan_point = 0;
  std::int64_t penjualan_bersih = 0;
  std::string status;
};

struct LaporanPenjualan {
  RingkasanPenjualan ringkasan;
  std::vector<RekapPenjualan> rekap;
  std::vector<TransaksiPenjualan> data;
  std::int64_t total = 0;
  // The recap of a second grouping for the screen's chart, when asked for:
  // the screen then needs one call (its JSON field "rekap_grafik").
  std::optional<std::vector<RekapPenjualan>> rekap_grafik;
};
Json to_json(const LaporanPenjualan& r);

// The recap statement of a grouping ("hari", "bulan", "kasir", "member"), none
// for any other.
std::optional<SqlStatement> sales_recap_statement(const LaporanFilter& filter, std::string_view group_by);
// The "hari" or "bulan" recap from the kept day totals; none for another
// grouping or a filter that does not read them.
std::optional<SqlStatement> day_total_recap_statement(const LaporanFilter& filter, std::string_view group_by);
// The number of sales of the list condition.
SqlStatement sales_count_statement(const LaporanFilter& filter);
// The sales list in report order; with paging, that page of it.
SqlStatement sales_list_statement(const LaporanFilter& filter, std::optional<ReportPaging> paging);

// With chart_by, the answer also carries the recap of that grouping.
Result<LaporanPenjualan> sales_report(Db& db, std::int64_t actor_id, const LaporanFilter& filter,
                                      std::string_view group_by, std::int64_t page, std::int64_t limit,
                                      const std::optional<std::string>& chart_by = std::nullopt);

// Every sale of the list condition in report order, one pass; the dates must
// have been checked.
Result<std::vector<TransaksiPenjualan>> sales_list_all(Db& db, const LaporanFilter& filter);

// ---- Sales-line detail report -------------------------------------------------------

struct RingkasanDetail {
  std::int64_t total_qty_dasar = 0;
  std::int64_t total_penjualan = 0;
  std::int64_t total_hpp = 0;
  std::int64_t total_laba = 0;
  std::int64_t potongan_point = 0;
  std::int64_t laba_kotor = 0;
};

struct BarisPenjualanDetail {
  std::string created_at;
  std::string id_penjualan;
  std::string status;
  std::string nama_kasir;
  std::optional<std::string> nama_member;
  std::string kode_produk;
  std::string nama_produk;
  std::optional<std::string> nama_kategori;
  std::string nama_satuan;
  std::int64_t jumlah = 0;
  std::int64_t qty_dasar = 0;
  std::int64_t harga_jual = 0;
  std::int64_t subtotal = 0;
  std::int64_t harga_beli = 0;
  std::int64_t hpp = 0;
  std::int64_t laba = 0;
  bool is_bonus = false;
  bool hpp_estimasi = false;
};

// One group of sale lines: a product, a category or a day.
struct GrupLaba {
  std::string label;
  std::optional<std::string> kategori;
  std::int64_t qty_dasar = 0;
  std::int64_t penjualan = 0;
  std::int64_t hpp = 0;
  std::int64_t laba = 0;
  double margin = 0;
  bool rugi = false;
  bool bawah_modal = false;
};
Json to_json(const GrupLaba& g);

struct LaporanPenjualanDetail {
  RingkasanDetail ringkasan;
  std::vector<BarisPenjualanDetail> baris;
  std::vector<GrupLaba> grup;
  std::int64_t total = 0;
  std::int64_t hpp_estimasi_count = 0;
};
Json to_json(const LaporanPenjualanDetail& r);

// The ORDER BY key of a sort key: for mode "baris" a line column, for any
// other mode a group aggregate. Unknown keys fall back; nothing the page sends
// reaches the SQL text.
std::string detail_sort_expr(std::string_view mode, std::string_view sort_by, bool fifo);

// The statements of the detail report, in the order it runs them: summary,
// point discounts (none under a line filter), then for the line list its count
// and page. The dates must have been checked.
struct DetailStatements {
  SqlStatement summary;
  std::optional<SqlStatement> points;
  SqlStatement count;
  SqlStatement page;
};
// The order is a complete ORDER BY expression built from fixed texts; without
// paging the page statement lists every line.
DetailStatements detail_statements(const LaporanFilter& filter, std::string_view order, bool fifo,
                                   std::optional<ReportPaging> paging);

// The group count and one page of groups; mode "kategori", "produk", else by day.
struct GroupedStatements {
  SqlStatement count;
  SqlStatement rows;
};
GroupedStatements grouped_lines_statements(const LaporanFilter& filter, std::string_view mode, std::string_view order,
                                           bool fifo, std::int64_t limit, std::int64_t offset);

struct GroupedLines {
  std::vector<GrupLaba> rows;
  std::int64_t total = 0;
};
// Groups of the non-void lines of the filter; limit and offset are bound as given.
Result<GroupedLines> query_grouped_lines(Db& db, const LaporanFilter& filter, std::string_view mode,
                                         std::string_view order, std::int64_t limit, std::int64_t offset);

Result<LaporanPenjualanDetail> sales_detail_report(Db& db, std::int64_t actor_id, const LaporanFilter& filter,
                                                   std::string_view mode, std::string_view sort_by,
                                                   std::string_view sort_dir, std::int64_t page, std::int64_t limit);

// Every line of the list condition, oldest first, one pass; the dates must
// have been checked.
Result<std::vector<BarisPenjualanDetail>> detail_lines_all(Db& db, const LaporanFilter& filter);

// ---- Gross-profit report -------------------------------------------------------------

struct LaporanLabaKotor {
  RingkasanPenjualan ringkasan;
  std::optional<RingkasanPenjualan> pembanding;
  std::vector<GrupLaba> rows;
  std::int64_t hpp_estimasi_count = 0;
};
Json to_json(const LaporanLabaKotor& r);

Result<LaporanLabaKotor> gross_profit_report(Db& db, std::int64_t actor_id, const LaporanFilter& filter,
                                             std::string_view group_by, bool bandingkan);

// ---- Profit-and-loss report ----------------------------------------------------------

struct BiayaKategori {
  std::string kategori;
  std::int64_t total = 0;
};

struct LabaRugi {
  std::int64_t penjualan_kotor = 0;
  std::int64_t diskon_promo = 0;
  std::int64_t potongan_point = 0;
  std::int64_t penjualan_bersih = 0;
  std::int64_t hpp = 0;
  std::int64_t laba_kotor = 0;
  std::vector<BiayaKategori> biaya_per_kategori;
  std::int64_t total_biaya = 0;
  std::int64_t kerugian_stok = 0;
  std::int64_t laba_bersih = 0;
  double margin_kotor = 0;
  double margin_bersih = 0;
  std::int64_t hpp_estimasi_count = 0;
  bool konsisten = true;
};

struct LaporanLabaRugi {
  std::string date_start;
  std::string date_end;
  LabaRugi baris;
  std::optional<LabaRugi> pembanding;
  std::optional<std::string> pembanding_start;
  std::optional<std::string> pembanding_end;
};
Json to_json(const LaporanLabaRugi& r);

// The expense totals per category and the stock-loss estimate of a period.
std::vector<SqlStatement> profit_loss_statements(std::string_view date_start, std::string_view date_end);

// The statement of one period; checks neither the user nor the dates.
Result<LabaRugi> compute_profit_loss(Db& db, const LaporanFilter& filter, bool sertakan_kerugian_stok);

Result<LaporanLabaRugi> profit_loss_report(Db& db, std::int64_t actor_id, const LaporanFilter& filter,
                                           bool sertakan_kerugian_stok, bool bandingkan);

// ---- Expense records -----------------------------------------------------------------

struct BiayaInput {
  std::string tanggal;
  std::string kategori;
  std::string keterangan;
  std::int64_t jumlah = 0;
};

// The input after validation: the date in full form, the texts normalised.
struct ValidBiaya {
  std::string tanggal;
  std::string kategori;
  std::string keterangan;
  std::int64_t jumlah = 0;
};

struct BiayaRow {
  std::int64_t id_pengeluaran = 0;
  std::string tanggal;
  std::string kategori;
  std::string keterangan;
  std::int64_t jumlah = 0;
  std::optional<std::string> nama_user;
  std::string status;
  std::optional<std::string> void_reason;
};

struct BiayaPage {
  std::vector<BiayaRow> data;
  std::int64_t total = 0;
  std::int64_t total_nominal = 0;
};
Json to_json(const BiayaPage& p);

Result<ValidBiaya> validate_expense_input(const BiayaInput& input);
// "Biaya tidak ditemukan" when the id names no expense.
Result<std::string> get_expense_status(Db& db, std::int64_t id);
// Expense postings run in one transaction each, with their audit row.
Result<std::int64_t> create_expense(Db& db, std::int64_t actor_id, const BiayaInput& input);
Status update_expense(Db& db, std::int64_t actor_id, std::int64_t id, const BiayaInput& input);
Status void_expense(Db& db, std::int64_t actor_id, std::int64_t id, std::string_view alasan);

struct BiayaFilter {
  std::string date_start;
  std::string date_end;
  std::optional<std::string> kategori;
  std::optional<std::string> status;
};
// The count, active sum and list statements; the dates must parse. Without
// paging the list holds every matching expense.
struct BiayaStatements {
  SqlStatement count;
  SqlStatement sum;
  SqlStatement list;
};
BiayaStatements expense_statements(const BiayaFilter& filter, std::optional<ReportPaging> paging);

Result<BiayaPage> list_expenses(Db& db, std::int64_t actor_id, const BiayaFilter& filter, std::int64_t page,
                                std::int64_t limit);
// Every expense of the filter, newest first, one pass; the caller checked the user.
Result<std::vector<BiayaRow>> list_expenses_all(Db& db, const BiayaFilter& filter);
Result<std::vector<std::string>> list_expense_categories(Db& db, std::int64_t actor_id);

// ---- FIFO cost report ----------------------------------------------------------------

struct LaporanFifo {
  std::string date_start;
  std::string date_end;
  std::string metode_aktif;
  LaporanFifoRingkasan ringkasan;
  // The rows of "produk" (the largest difference first, then by name, then
  // by id) and of "persediaan" (every product with stock or open layers, by
  // name), each list's values written as JSON text (JsonText::text) in
  // pieces, in order, side by side as each list is read: a shop's rows
  // written after the reads cost a third of the report.
  std::vector<std::vector<std::uint8_t>> produk;
  std::vector<std::vector<std::uint8_t>> persediaan;
  std::int64_t total_nilai_fifo = 0;
  std::int64_t total_nilai_harga_beli = 0;
  std::int64_t produk_tidak_sinkron = 0;
};
Json to_json(const LaporanFifo& r);

// The two dated statements of the FIFO report: estimated lines, product rows.
std::vector<SqlStatement> fifo_report_statements(std::string_view date_start, std::string_view date_end);
// Its inventory part: a product's stock, its open layers' quantity and value,
// and its smallest unit's buying price per base unit (0 without units).
struct FifoStockRow {
  std::int64_t id_produk = 0;
  std::string kode_produk;
  std::string nama_produk;
  std::int64_t stok_dasar = 0;
  std::int64_t qty_fifo = 0;
  std::int64_t nilai_fifo = 0;
  double harga_per_dasar = 0;
  bool operator==(const FifoStockRow&) const = default;
};
// Every product's row of the answer, by id (its stock and open layers read,
// its values left for the report), each one's smallest unit's buying price
// per base unit beside it, and the order of names (ties by id, the name
// index's order) as places among them. Kept once: a shop's rows copied into
// a second list cost as much again in fresh memory.
struct FifoStock {
  platform::LargeVector<LaporanFifoPersediaanRow> by_id;
  platform::KeptTexts texts;  // the rows' codes and names
  platform::LargeVector<double> harga_per_dasar;
  std::vector<std::uint32_t> by_name;
  // The rows in the order of names, as FifoStockRow: for checks.
  std::vector<FifoStockRow> rows() const;
};
FifoStock read_fifo_stock(Db& db);
// The same, the products read on products_db, and beside them the name order
// and half of the units on names_db, the other half on units_db: the three
// must already read one state of the shop.
FifoStock read_fifo_stock(Db& products_db, Db& names_db, Db& units_db);
// The rows of a statement of those seven columns in that order, read as
// read_fifo_stock reads its own: for checks of it against another statement.
std::vector<FifoStockRow> read_fifo_stock_statement(Db& db, std::string_view sql);
// The four statements read_fifo_stock joins: the products by id, their kept
// layer totals by id, the units in storage order, the ids in name order.
extern const std::string_view kFifoStockProducts;
extern const std::string_view kFifoStockOpenTotals;
extern const std::string_view kFifoStockUnits;
extern const std::string_view kFifoStockNameOrder;

Result<LaporanFifo> fifo_cost_report(Db& db, std::int64_t actor_id, std::string_view date_start,
                                     std::string_view date_end);
// The connections a report reads on beside its own.
struct FifoSideConnections {
  Db& products;  // the inventory's products and their layers' totals
  Db& names;     // the inventory's name order and half of its units, beside the products
  Db& units;     // the other half of the inventory's units
  Db& totals;    // the period's summaries
  Db& sold;      // half of the period's rows per product, beside db's half
};
inline constexpr std::size_t kFifoSideConnections = 5;
// The same, its parts read side by side, each on a thread of its own: the
// reads of a large shop take about as long as each other. The connections
// read the state db reads when the caller began them on it (the command's
// frame does, db/store/task.h). They all belong to the calling thread, whose
// share of the database gate covers them (a thread of the report's own
// taking a share could wait on a restore that waits on the caller).
Result<LaporanFifo> fifo_cost_report(Db& db, const FifoSideConnections& side, std::int64_t actor_id,
                                     std::string_view date_start, std::string_view date_end);

// ---- Report CSV export ---------------------------------------------------------------

struct ExportLaporanRequest {
  std::string jenis;
  LaporanFilter filter;
  std::optional<std::string> mode;
  bool sertakan_kerugian_stok = false;
  std::filesystem::path path;
  // The folders the file must stay out of (check_write_target).
  OwnFolders own_folders;
};

struct ExportLaporanResult {
  std::string path;
  std::int64_t rows = 0;
};

Result<ExportLaporanResult> export_laporan(Db& db, std::int64_t actor_id, const ExportLaporanRequest& request);

// ---- Commands ------------------------------------------------------------------------

// db_laporan_penjualan, db_laporan_penjualan_detail, db_laporan_laba_kotor,
// db_laporan_laba_rugi, db_laporan_fifo, db_export_laporan_csv and the five
// expense commands.
std::span<const CommandRow> laporan_commands();

}  // namespace orven::db
