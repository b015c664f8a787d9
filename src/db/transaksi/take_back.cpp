// What a finished sale's lines did to the stock, taken back for its void or
// its edit: the stock, the FIFO consumption and the layers' balance.

#include <fmt/format.h>

#include "db/fifo.h"
#include "db/mutasi.h"
#include "db/stock_level.h"
#include "db/store/money.h"
#include "db/transaksi.h"

namespace orven::db {
namespace {

constexpr std::string_view kSumberVoidPenjualan = "void_penjualan";

// The factor falls back to the unit's present conversion (its first row),
// then to 1.
constexpr std::string_view kSelectLinesBase =
    "SELECT pd.id_produk, pd.id_satuan, pd.jumlah, COALESCE(pd.konversi_copy, "
    "(SELECT ps.konversi FROM data_produk_satuan ps WHERE ps.id_produk = pd.id_produk "
    "AND ps.id_satuan = pd.id_satuan ORDER BY ps.id LIMIT 1), 1) "
    "FROM penjualan_detail pd WHERE pd.id_penjualan = ?1";

Status give_back_line_stock(Db& db, const SaleBaseLine& line) {
  return with_db_context(fmt::format("Gagal kembalikan stok produk {}", line.id_produk),
                         [&] { add_base_stock(db, line.id_produk, line.base_qty()); });
}

}  // namespace

std::int64_t SaleBaseLine::base_qty() const { return saturating_mul(jumlah, factor < 2 ? 1 : factor); }

std::vector<SaleBaseLine> load_sale_lines_base(Db& db, std::string_view id_penjualan) {
  std::vector<SaleBaseLine> lines;
  auto q = db.query(kSelectLinesBase);
  q.bind_all(id_penjualan);
  while (q.step()) lines.push_back({q.int64(0), q.int64(1), q.int64(2), q.int64(3)});
  return lines;
}

Status take_back_sale_stock(Db& db, std::string_view id_penjualan, bool write_movements) {
  return db_errors_as_failure([&]() -> Status {
    for (const SaleBaseLine& line : load_sale_lines_base(db, id_penjualan)) {
      ORVEN_CHECK(give_back_line_stock(db, line));
      if (write_movements) {
        insert_movement(db, MovementKind::Masuk,
                        {line.id_produk, line.id_satuan, line.base_qty(), kSumberVoidPenjualan, id_penjualan});
      }
    }
    undo_sale_batches(db, id_penjualan);
    // Once per line: a product on several lines finds its layers balanced the second time.
    for (const SaleBaseLine& line : load_sale_lines_base(db, id_penjualan)) {
      ORVEN_CHECK(sync_product_batches(db, line.id_produk, kSumberPenyesuaian));
    }
    return ok();
  });
}

}  // namespace orven::db
