// One purchase as stored: with its header for the edit form, or its lines
// alone for the list's detail view and the label screen.

#include "db/pembelian.h"

namespace orven::db {
namespace {

// The left join keeps a purchase whose supplier row is gone: its name then comes back as empty
// text and the purchase still opens.
constexpr std::string_view kPembelianDetailSelectHeader =
    "SELECT p.id_pembelian, p.id_supplier, COALESCE(s.nama,''), p.no_faktur, p.total_item, p.total_harga, "
    "p.diskon, p.bayar, p.status, p.void_reason, p.created_at, p.jatuh_tempo FROM pembelian p "
    "LEFT JOIN supplier s ON s.id_supplier = p.id_supplier WHERE p.id_pembelian = ?1";
// Reads only the copies stored with each line, so renaming a product later does not change the
// form. A missing copy becomes empty text, conversion 1 or selling price 0.
constexpr std::string_view kSelectFormLines =
    "SELECT id_produk, COALESCE(nama_produk_copy,''), id_satuan, COALESCE(nama_satuan_copy,''), "
    "COALESCE(konversi_copy,1), jumlah, harga_beli, COALESCE(harga_jual_copy,0), subtotal "
    "FROM pembelian_detail WHERE id_pembelian = ?1 ORDER BY id_pembelian_detail ASC";
// NULLIF turns an empty copy into null so that COALESCE moves on to the current name: copy '' with
// product 'Gula' gives 'Gula', and with the product row gone too, 'Produk Dihapus'.
constexpr std::string_view kPembelianDetailSelectLines =
    "SELECT pd.id_pembelian_detail, pd.id_produk, "
    "COALESCE(NULLIF(pd.nama_produk_copy,''), p.nama_produk, 'Produk Dihapus') AS nama_produk, "
    "COALESCE(NULLIF(pd.nama_satuan_copy,''), s.nama_satuan, '-') AS nama_satuan, pd.konversi_copy, "
    "pd.harga_beli, pd.harga_jual_copy, pd.jumlah, pd.subtotal FROM pembelian_detail pd "
    "LEFT JOIN data_produk p ON p.id_produk = pd.id_produk LEFT JOIN data_satuan s ON s.id_satuan = pd.id_satuan "
    "WHERE pd.id_pembelian = ?1 ORDER BY pd.id_pembelian_detail ASC";

}  // namespace

// An unknown id is a failure here, while a purchase without lines succeeds with an empty detail.
Result<PembelianDetailFull> get_purchase_detail(Db& db, std::int64_t id_pembelian) {
  return db_errors_as_failure([&]() -> Result<PembelianDetailFull> {
    PembelianDetailFull d;
    {
      auto q = db.query(kPembelianDetailSelectHeader);
      q.bind_all(id_pembelian);
      if (!q.step()) return fail(purchase_not_found(id_pembelian));
      // Filled by position, so the column order of the header select must match. The empty braces
      // hold the place of the lines, which the loop below appends; the due date, column 11, comes
      // after them.
      d = {q.int64(0), q.int64(1), q.text(2),     q.text(3),  q.int32(4), q.int64(5),    q.int64(6),
           q.int64(7), q.text(8),  q.opt_text(9), q.text(10), {},         q.opt_text(11)};
    }
    auto q = db.query(kSelectFormLines);
    q.bind_all(id_pembelian);
    while (q.step()) {
      d.detail.push_back(
          {q.int64(0), q.text(1), q.int64(2), q.text(3), q.real(4), q.int32(5), q.int64(6), q.int64(7), q.int64(8)});
    }
    return d;
  });
}

// Does not look at the header: an id without lines, known or not, gives an empty list and no
// failure.
Result<std::vector<PembelianDetailRow>> get_purchase_lines(Db& db, std::int64_t id_pembelian) {
  return db_errors_as_failure([&]() -> Result<std::vector<PembelianDetailRow>> {
    std::vector<PembelianDetailRow> rows;
    auto q = db.query(kPembelianDetailSelectLines);
    q.bind_all(id_pembelian);
    while (q.step()) {
      // The order differs from the form's lines: both prices come before the quantity, which is
      // column 7 here.
      rows.push_back(
          {q.int64(0), q.int64(1), q.text(2), q.text(3), q.real(4), q.int64(5), q.int64(6), q.int32(7), q.int64(8)});
    }
    return rows;
  });
}

}  // namespace orven::db
