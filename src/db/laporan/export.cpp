// The report CSV export: one table row per report type, each turning the
// report's own rows into cells, and the one CSV writer.
//
// The rows are read in one pass, in the order the paged report lists them: a
// summary, count and OFFSET page per 500 rows would make a year's export cost
// time quadratic in its rows, for the same bytes.

#include <fmt/format.h>

#include <cmath>

#include "db/csv.h"
#include "db/laporan.h"
#include "db/user.h"

namespace orven::db {
namespace {

// The cells of a row are matched to the header by position alone, so a column added to one must be
// added at the same place in the other.
struct CsvTable {
  std::vector<std::string> header;
  std::vector<std::vector<std::string>> rows;
};

// Plain digits without grouping separators, with a leading minus for negative values.
std::string number(std::int64_t v) { return std::to_string(v); }

Result<CsvTable> penjualan_rows(Db& db, const ExportLaporanRequest& request) {
  ORVEN_TRY(std::vector<TransaksiPenjualan> sales, sales_list_all(db, request.filter));
  CsvTable t{{"Waktu", "No Transaksi", "Kasir", "Member", "Item", "Penjualan Kotor", "Diskon Promo", "Potongan Point",
              "Penjualan Bersih", "Status"},
             {}};
  t.rows.reserve(sales.size());
  for (const TransaksiPenjualan& s : sales) {
    // Names pass through csv_safe_cell because they are free text that could start like a formula;
    // the time, sale number, status and figures go in as they are.
    t.rows.push_back({s.created_at, s.id_penjualan, csv_safe_cell(s.nama_kasir),
                      csv_safe_cell(s.nama_member.value_or("")), number(s.total_item), number(s.penjualan_kotor),
                      number(s.diskon_promo), number(s.potongan_point), number(s.penjualan_bersih), s.status});
  }
  return t;
}

// False leaves the cell empty, so marked rows stand out in a column.
std::string flag(bool v) { return v ? "Ya" : ""; }

// The shortest decimal that reads back as the same number, never an exponent
// nor a negative zero.
std::string margin(double v) {
  // Negative zero compares equal to 0, so it is caught here and loses its sign.
  if (v == 0) return "0";
  // The plain format switches to an exponent for very large values; fixed notation with no
  // decimals writes 1e20 out as 1 followed by twenty zeros.
  if (std::abs(v) >= 1e15) return fmt::format("{:.0f}", v);
  return fmt::format("{}", v);
}

// Absent text and empty text both give an empty cell, so the CSV does not tell them apart, unlike
// the JSON, which answers null.
std::string guarded(const std::optional<std::string>& text) { return csv_safe_cell(text.value_or("")); }

// Gives two different tables: one row per group for kategori and produk, otherwise one row per
// sales line. An unset mode compares unequal to both names, so it is not dereferenced and the
// lines are exported.
Result<CsvTable> penjualan_detail_rows(Db& db, const ExportLaporanRequest& request) {
  if (request.mode == "kategori" || request.mode == "produk") {
    // Every group in one read, most profitable first, as the pages would list them.
    constexpr std::int64_t kEveryRow = -1;
    std::string order = detail_sort_expr(*request.mode, "laba", is_fifo_active(db)) + " DESC";
    // The -1 is bound to LIMIT, where SQLite takes a negative value as no bound, and offset 0
    // starts at the first group.
    ORVEN_TRY(GroupedLines groups, query_grouped_lines(db, request.filter, *request.mode, order, kEveryRow, 0));
    CsvTable t{{"Nama", "Kategori", "Qty Dasar", "Penjualan", "HPP", "Laba", "Margin %"}, {}};
    for (const GrupLaba& g : groups.rows) {
      t.rows.push_back({csv_safe_cell(g.label), guarded(g.kategori), number(g.qty_dasar), number(g.penjualan),
                        number(g.hpp), number(g.laba), margin(g.margin)});
    }
    return t;
  }
  ORVEN_TRY(std::vector<BarisPenjualanDetail> lines, detail_lines_all(db, request.filter));
  CsvTable t{{"Waktu", "No Transaksi", "Status", "Kasir", "Member", "Kode", "Produk", "Kategori", "Satuan", "Qty",
              "Qty Dasar", "Harga Jual", "Subtotal", "Harga Beli", "HPP", "Laba", "Bonus", "HPP Estimasi"},
             {}};
  t.rows.reserve(lines.size());
  for (const BarisPenjualanDetail& b : lines) {
    t.rows.push_back({b.created_at, b.id_penjualan, b.status, csv_safe_cell(b.nama_kasir), guarded(b.nama_member),
                      csv_safe_cell(b.kode_produk), csv_safe_cell(b.nama_produk), guarded(b.nama_kategori),
                      csv_safe_cell(b.nama_satuan), number(b.jumlah), number(b.qty_dasar), number(b.harga_jual),
                      number(b.subtotal), number(b.harga_beli), number(b.hpp), number(b.laba), flag(b.is_bonus),
                      flag(b.hpp_estimasi)});
  }
  return t;
}

Result<CsvTable> laba_kotor_rows(Db& db, const ExportLaporanRequest& request, std::int64_t actor_id) {
  // Without a mode the gross profit is grouped by day.
  ORVEN_TRY(LaporanLabaKotor r,
            gross_profit_report(db, actor_id, request.filter, request.mode.value_or("hari"), false));
  CsvTable t{{"Nama", "Kategori", "Qty Dasar", "Penjualan", "HPP", "Laba", "Margin %", "Rugi", "Di Bawah Modal"}, {}};
  for (const GrupLaba& g : r.rows) {
    t.rows.push_back({csv_safe_cell(g.label), guarded(g.kategori), number(g.qty_dasar), number(g.penjualan),
                      number(g.hpp), number(g.laba), margin(g.margin), flag(g.rugi), flag(g.bawah_modal)});
  }
  return t;
}

// Lays the statement out downwards, one figure per row, from gross sales to net profit. There are
// nine fixed rows and one for each expense category, so three categories give twelve rows, which
// is also the row count that the export answers.
Result<CsvTable> laba_rugi_rows(Db& db, const ExportLaporanRequest& request, std::int64_t actor_id) {
  ORVEN_TRY(LaporanLabaRugi r, profit_loss_report(db, actor_id, request.filter, request.sertakan_kerugian_stok, false));
  const LabaRugi& l = r.baris;
  CsvTable t{{"Uraian", "Jumlah"}, {}};
  // Adds to t by reference, so the order of the calls below is the order of the rows in the file.
  auto row = [&](std::string label, std::int64_t v) { t.rows.push_back({std::move(label), number(v)}); };
  row("Penjualan Kotor (harga normal)", l.penjualan_kotor);
  row("Diskon Promo", l.diskon_promo);
  row("Potongan Point", l.potongan_point);
  row("PENJUALAN BERSIH", l.penjualan_bersih);
  row("HPP", l.hpp);
  row("LABA KOTOR", l.laba_kotor);
  // Fixed labels: the category follows "Biaya: ", so no cell starts like a formula.
  for (const BiayaKategori& b : l.biaya_per_kategori) row("Biaya: " + b.kategori, b.total);
  row("Total Biaya Operasional", l.total_biaya);
  row("Kerugian Stok", l.kerugian_stok);
  row("LABA BERSIH", l.laba_bersih);
  return t;
}

Result<CsvTable> biaya_rows(Db& db, const ExportLaporanRequest& request) {
  // Filled by position: the period and the status come from the request, and the third field stays
  // unset.
  BiayaFilter filter{request.filter.date_start, request.filter.date_end, std::nullopt, request.filter.status};
  ORVEN_TRY(std::vector<BiayaRow> expenses, list_expenses_all(db, filter));
  CsvTable t{{"Tanggal", "Kategori", "Keterangan", "Jumlah", "Pencatat", "Status", "Alasan Void"}, {}};
  t.rows.reserve(expenses.size());
  for (const BiayaRow& b : expenses) {
    t.rows.push_back({b.tanggal, csv_safe_cell(b.kategori), csv_safe_cell(b.keterangan), number(b.jumlah),
                      guarded(b.nama_user), b.status, guarded(b.void_reason)});
  }
  return t;
}

// Ties a report name to the function that collects its rows. All entries share one signature, so
// export_laporan can call any of them without knowing which report it is.
struct ExportType {
  std::string_view jenis;
  Result<CsvTable> (*collect)(Db& db, const ExportLaporanRequest& request, std::int64_t actor_id);
};

// The paged lists were checked for the user already; the reports that check
// it themselves get the acting user.
template <Result<CsvTable> (*Collect)(Db&, const ExportLaporanRequest&)>
Result<CsvTable> checked_already(Db& db, const ExportLaporanRequest& request, std::int64_t) {
  // The acting user is dropped here. Collect is a template argument, so each use is a plain
  // function whose address fits the collect pointer.
  return Collect(db, request);
}

// A new report type needs an entry here; one that checks the user itself is listed directly, the
// others through checked_already.
constexpr ExportType kExportTypes[] = {
    {"penjualan", checked_already<penjualan_rows>},
    {"penjualan_detail", checked_already<penjualan_detail_rows>},
    {"laba_kotor", laba_kotor_rows},
    {"laba_rugi", laba_rugi_rows},
    {"biaya", checked_already<biaya_rows>},
};

}  // namespace

// Checks the rights, the dates and the type before any report is read, and collects the whole
// table before writing. A failure while collecting therefore returns before the file writer is
// called.
Result<ExportLaporanResult> export_laporan(Db& db, std::int64_t actor_id, const ExportLaporanRequest& request) {
  ORVEN_CHECK(require_admin(db, actor_id));
  ORVEN_CHECK(validate_report_dates(request.filter));
  const ExportType* type = nullptr;
  for (const ExportType& t : kExportTypes) {
    // The match is exact and case-sensitive. The names in the table differ, so at most one entry
    // fits and the loop needs no early exit.
    if (t.jenis == request.jenis) type = &t;
  }
  if (!type) return fail("Jenis laporan tidak dikenal");
  ORVEN_TRY(CsvTable table, type->collect(db, request, actor_id));
  ORVEN_CHECK(write_csv_file(request.path, request.own_folders, table.header, table.rows));
  // The count covers the data rows without the header, so an empty report answers 0.
  return ExportLaporanResult{request.path.string(), static_cast<std::int64_t>(table.rows.size())};
}

}  // namespace orven::db
