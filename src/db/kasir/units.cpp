// The units of one product, for choosing the unit of a cart line.

#include "base/log.h"
#include "db/kasir.h"
#include "db/kasir/product_row.h"

namespace orven::db {
namespace {

// Lists the units a product can be sold in, smallest conversion first, and expresses the product's
// one base stock as a figure for each unit. The rows then become JSON through to_json.
constexpr std::string_view kProductUnits =
    "SELECT ps.id_satuan, s.nama_satuan, ps.harga_jual, ps.harga_beli, " ORVEN_KASIR_KONVERSI
    ", p.stok_dasar "
    "FROM data_produk_satuan ps JOIN data_satuan s ON s.id_satuan = ps.id_satuan "
    "JOIN data_produk p ON p.id_produk = ps.id_produk WHERE ps.id_produk = ?1 ORDER BY ps.konversi ASC";

}  // namespace

Json to_json(const SatuanKasirRow& r) {
  return Json{{"id_satuan", r.id_satuan},   {"nama_satuan", r.nama_satuan}, {"harga_jual", r.harga_jual},
              {"harga_beli", r.harga_beli}, {"konversi", r.konversi},       {"stok_satuan", r.stok_satuan}};
}

std::vector<SatuanKasirRow> get_product_units(Db& db, std::int64_t id_produk) {
  std::vector<SatuanKasirRow> rows;
  auto q = db.query(kProductUnits);
  q.bind_all(id_produk);
  while (q.step()) {
    // Columns are read by position, so this order must follow the SELECT. The last 0 only holds
    // the place of the stock, which needs the conversion already in the row.
    SatuanKasirRow r{q.int64(0), q.text(1), q.int64(2), q.int64(3), q.int64(4), 0};
    r.stok_satuan = stok_satuan(q.int64(5), r.konversi);
    rows.push_back(std::move(r));
  }
  log::debug(kKasirLog, "📦 Product {} has {} units", id_produk, rows.size());
  return rows;
}

}  // namespace orven::db
