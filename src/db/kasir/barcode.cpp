// The scanner's exact lookup: a unit barcode first, then a product code.

#include "base/log.h"
#include "db/kasir/product_row.h"

namespace orven::db {
namespace {

// Served by idx_ps_kode; "=" compares bytes, so letter case counts.
constexpr std::string_view kByUnitBarcode =
    "SELECT " ORVEN_KASIR_ROW_COLUMNS
    " FROM data_produk_satuan ps JOIN data_produk p ON p.id_produk = ps.id_produk "
    "LEFT JOIN data_satuan s ON s.id_satuan = ps.id_satuan "
    "WHERE ps.kode_produk = ?1 AND p.is_active = 1 LIMIT 1";

// The unit side is read leniently: a value of another type counts as absent.
constexpr std::string_view kByProductCode =
    "SELECT p.id_produk, p.kode_produk, p.nama_produk, p.stok_dasar, p.id_kategori, p.merk, "
    "CASE WHEN typeof(ps.id_satuan) = 'integer' THEN ps.id_satuan END, "
    "CASE WHEN typeof(ps.kode_produk) = 'text' THEN ps.kode_produk END, "
    "CASE WHEN typeof(ps.harga_jual) = 'integer' THEN ps.harga_jual ELSE 0 END, "
    "CASE WHEN typeof(ps.harga_beli) = 'integer' THEN ps.harga_beli ELSE 0 END, "
    "CASE WHEN typeof(ps.konversi) = 'integer' THEN ps.konversi ELSE 1 END, "
    "CASE WHEN typeof(s.nama_satuan) = 'text' THEN s.nama_satuan END "
    "FROM data_produk p "
    "LEFT JOIN data_produk_satuan ps ON ps.id_produk = p.id_produk "
    "AND ps.konversi = (SELECT MIN(m.konversi) FROM data_produk_satuan m WHERE m.id_produk = p.id_produk) "
    "LEFT JOIN data_satuan s ON s.id_satuan = ps.id_satuan "
    "WHERE p.kode_produk = ?1 AND p.is_active = 1 LIMIT 1";

}  // namespace

std::optional<ProdukKasirRow> find_product_by_barcode(Db& db, std::string_view barcode) {
  // The scanned code is the caller's argument and stays out of the log.
  log::debug(kKasirLog, "🔍 Searching barcode");
  {
    auto q = db.query(kByUnitBarcode);
    q.bind_all(barcode);
    if (q.step()) {
      ProdukKasirRow row = kasir_detail::read_product_row(q);
      log::debug(kKasirLog, "✅ Found in produk_satuan: {}", row.nama_produk);
      return row;
    }
  }
  auto q = db.query(kByProductCode);
  q.bind_all(barcode);
  if (q.step()) {
    ProdukKasirRow row = kasir_detail::read_product_row(q);
    log::debug(kKasirLog, "✅ Found in produk: {}", row.nama_produk);
    return row;
  }
  log::debug(kKasirLog, "❌ Barcode not found");
  return std::nullopt;
}

}  // namespace orven::db
