/*
 * Reads stored FIFO rows back into plain values, with one fixed SELECT per helper and the key
 * bound to ?1. Struct fields are filled by position, so a SELECT's column order must match its
 * struct's member order.
 */
#include "test_support/fifo_state.h"

namespace orven::test {

std::vector<LayerState> layers_of(db::Db& db, std::int64_t id_produk) {
  std::vector<LayerState> out;
  auto q = db.query(
      "SELECT jumlah_awal, jumlah_sisa, nilai_awal, nilai_sisa FROM stok_batch_fifo WHERE id_produk = ?1 ORDER BY id");
  q.bind_all(id_produk);
  while (q.step()) out.push_back({q.int64(0), q.int64(1), q.int64(2), q.int64(3)});
  return out;
}

std::vector<SliceState> slices_of(db::Db& db, const std::string& id_penjualan) {
  std::vector<SliceState> out;
  // A NULL id_batch becomes nullopt rather than 0, and any non-zero estimasi reads as true.
  auto q = db.query(
      "SELECT id_batch, jumlah, jumlah_kembali, hpp_subtotal, estimasi FROM stok_batch_keluar WHERE id_penjualan = ?1 "
      "ORDER BY id");
  q.bind_all(id_penjualan);
  while (q.step()) out.push_back({q.opt_int64(0), q.int64(1), q.int64(2), q.int64(3), q.int64(4) != 0});
  return out;
}

std::vector<std::int64_t> layer_ids_of(db::Db& db, std::int64_t id_produk) {
  std::vector<std::int64_t> out;
  auto q = db.query("SELECT id FROM stok_batch_fifo WHERE id_produk = ?1 ORDER BY id");
  q.bind_all(id_produk);
  while (q.step()) out.push_back(q.int64(0));
  return out;
}

std::optional<std::int64_t> line_cost(db::Db& db, std::int64_t id_penjualan_detail) {
  auto q = db.query("SELECT hpp_fifo FROM penjualan_detail WHERE id_penjualan_detail = ?1");
  q.bind_all(id_penjualan_detail);
  // A missing line and a line whose hpp_fifo is NULL both answer nullopt, so a caller cannot tell
  // them apart.
  if (!q.step()) return std::nullopt;
  return q.opt_int64(0);
}

}  // namespace orven::test
