// The report CSV export: one table row per report type, each turning the
// report's own rows into cells, and the one CSV writer.
//
// The rows are read in one pass, in the order the paged report lists them: a
// summary, count and OFFSET page per 500 rows would make a year's export cost
// time quadratic in its rows, for the same bytes.

#include <fmt/format.h>

#include "db/csv_io.h"
#include "db/laporan.h"
#include "db/user.h"

namespace orven::db {
namespace {

struct CsvTable {
  std::vector<std::string> header;
  std::vector<std::vector<std::string>> rows;
};

std::string number(std::int64_t v) { return std::to_string(v); }

Result<CsvTable> penjualan_rows(Db& db, const ExportLaporanRequest& request) {
  ORVEN_TRY(std::vector<TransaksiPenjualan> sales, sales_list_all(db, request.filter));
  CsvTable t{{"Waktu", "No Transaksi", "Kasir", "Member", "Item", "Penjualan Kotor", "Diskon Promo", "Potongan Point",
              "Penjualan Bersih", "Status"},
             {}};
  t.rows.reserve(sales.size());
  for (const TransaksiPenjualan& s : sales) {
    t.rows.push_back({s.created_at, s.id_penjualan, csv_safe_cell(s.nama_kasir),
                      csv_safe_cell(s.nama_member.value_or("")), number(s.total_item), number(s.penjualan_kotor),
                      number(s.diskon_promo), number(s.potongan_point), number(s.penjualan_bersih), s.status});
  }
  return t;
}

struct ExportType {
  std::string_view jenis;
  Result<CsvTable> (*collect)(Db& db, const ExportLaporanRequest& request);
};

constexpr ExportType kExportTypes[] = {
    {"penjualan", penjualan_rows},
};

}  // namespace

Result<ExportLaporanResult> export_laporan(Db& db, std::int64_t actor_id, const ExportLaporanRequest& request) {
  ORVEN_CHECK(require_admin(db, actor_id));
  ORVEN_CHECK(validate_report_dates(request.filter));
  const ExportType* type = nullptr;
  for (const ExportType& t : kExportTypes) {
    if (t.jenis == request.jenis) type = &t;
  }
  if (!type) return fail("Jenis laporan tidak dikenal");
  ORVEN_TRY(CsvTable table, type->collect(db, request));
  ORVEN_CHECK(write_csv_file(request.path, request.own_folders, table.header, table.rows));
  return ExportLaporanResult{request.path.string(), static_cast<std::int64_t>(table.rows.size())};
}

}  // namespace orven::db
