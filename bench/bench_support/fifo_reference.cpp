/*
 * Builds the SQL that recomputes each product's stock quantity, value and fallback unit cost
 * straight from its FIFO layers.
 */
#include "bench_support/fifo_reference.h"

#include <fmt/format.h>

#include "db/store/money.h"

namespace orven::bench {

// A layer counts while either its quantity or its value is not zero. The last column divides the
// buying price of the unit with the smallest konversi by that konversi, the lower id winning a
// tie, and is 0 for a product without units.
std::string fifo_inventory_from_layers_sql() {
  return fmt::format(
      "SELECT p.id_produk, p.kode_produk, p.nama_produk, COALESCE(p.stok_dasar,0),\n"
      "      COALESCE((SELECT SUM(b.jumlah_sisa) FROM stok_batch_fifo b WHERE b.id_produk = p.id_produk\n"
      "      AND (b.jumlah_sisa != 0 OR b.nilai_sisa != 0)), 0),\n"
      "      COALESCE((SELECT {} FROM stok_batch_fifo b WHERE b.id_produk = p.id_produk\n"
      "      AND (b.jumlah_sisa != 0 OR b.nilai_sisa != 0)), 0),\n"
      "      COALESCE((SELECT CAST(COALESCE(ps.harga_beli,0) AS INTEGER) * 1.0 / COALESCE(ps.konversi,1) FROM "
      "data_produk_satuan ps\n"
      "      WHERE ps.id_produk = p.id_produk ORDER BY ps.konversi ASC, ps.id ASC LIMIT 1), 0)\n"
      "      FROM data_produk p NOT INDEXED\n"
      "      ORDER BY +p.nama_produk, p.id_produk",
      db::saturating_total_sql("b.nilai_sisa"));
}

}  // namespace orven::bench
