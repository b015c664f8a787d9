// Taking back what consumption and purchases did to the layers: voids, edits,
// returns and their cancellation, product deletion, and the resync of all.

#include <algorithm>

#include "db/fifo.h"
#include "db/fifo/fifo_sql.h"
#include "db/store/money.h"

namespace orven::db {
namespace {

using namespace fifo_sql;

// The five columns stand in the order read_slices reads them by index; kReturnCandidates must keep
// the same order.
constexpr std::string_view kSaleSlices =
    "SELECT id, id_batch, jumlah, jumlah_kembali, hpp_subtotal FROM stok_batch_keluar WHERE id_penjualan = ?1";
constexpr std::string_view kDeleteReturnRowsOfSlice = "DELETE FROM stok_batch_retur WHERE id_keluar = ?1";
constexpr std::string_view kDeleteSaleSlices = "DELETE FROM stok_batch_keluar WHERE id_penjualan = ?1";
constexpr std::string_view kClearSaleCost = "UPDATE penjualan_detail SET hpp_fifo = NULL WHERE id_penjualan = ?1";

// Layers are found through the purchase's detail rows, so this has to run while those rows still
// exist.
constexpr std::string_view kPurchaseLayers =
    "SELECT b.id, b.id_produk FROM stok_batch_fifo b "
    "JOIN pembelian_detail d ON d.id_pembelian_detail = b.id_pembelian_detail WHERE d.id_pembelian = ?1";
// The slice outlives its layer: only the link becomes NULL, while its quantity and cost stay with
// the sale.
constexpr std::string_view kDetachSlices = "UPDATE stok_batch_keluar SET id_batch = NULL WHERE id_batch = ?1";
constexpr std::string_view kDetachReturnRows = "UPDATE stok_batch_retur SET id_batch = NULL WHERE id_batch = ?1";
constexpr std::string_view kDeleteLayer = "DELETE FROM stok_batch_fifo WHERE id = ?1";

// Newest slice first, so a return undoes the latest consumption first. Bonus lines, detached
// slices and slices already returned in full are left out.
constexpr std::string_view kReturnCandidates =
    "SELECT k.id, k.id_batch, k.jumlah, k.jumlah_kembali, k.hpp_subtotal "
    "FROM stok_batch_keluar k JOIN penjualan_detail d ON d.id_penjualan_detail = k.id_penjualan_detail "
    "WHERE k.id_penjualan = ?1 AND k.id_produk = ?2 AND d.id_satuan = ?3 AND d.is_bonus = 0 "
    "AND k.id_batch IS NOT NULL AND k.jumlah > k.jumlah_kembali ORDER BY k.id DESC";
constexpr std::string_view kMarkReturned =
    "UPDATE stok_batch_keluar SET jumlah_kembali = jumlah_kembali + ?1 WHERE id = ?2";
constexpr std::string_view kInsertReturnRow =
    "INSERT INTO stok_batch_retur (id_retur, id_keluar, id_batch, jumlah, nilai) VALUES (?1, ?2, ?3, ?4, ?5)";

constexpr std::string_view kReturnRows = "SELECT id_keluar, id_batch, jumlah FROM stok_batch_retur WHERE id_retur = ?1";
// The floor of 0 keeps the returned count from going negative.
constexpr std::string_view kUnmarkReturned =
    "UPDATE stok_batch_keluar SET jumlah_kembali = MAX(0, jumlah_kembali - ?1) WHERE id = ?2";
constexpr std::string_view kLayerRemaining = "SELECT jumlah_sisa, nilai_sisa FROM stok_batch_fifo WHERE id = ?1";
constexpr std::string_view kDeleteReturnRows = "DELETE FROM stok_batch_retur WHERE id_retur = ?1";

// Finds its rows through the product's layers, so it must run before kDeleteProductLayers.
constexpr std::string_view kDeleteProductReturnRows =
    "DELETE FROM stok_batch_retur WHERE id_batch IN (SELECT id FROM stok_batch_fifo WHERE id_produk = ?1)";
constexpr std::string_view kDeleteProductSlices = "DELETE FROM stok_batch_keluar WHERE id_produk = ?1";
constexpr std::string_view kDeleteProductLayers = "DELETE FROM stok_batch_fifo WHERE id_produk = ?1";

constexpr std::string_view kAllProducts = "SELECT id_produk FROM data_produk";

// One piece of a sale taken from one layer. id_batch is empty once the layer was detached;
// hpp_subtotal is the cost of the full jumlah, returned part included.
struct Slice {
  std::int64_t id;
  std::optional<std::int64_t> id_batch;
  std::int64_t jumlah, jumlah_kembali, hpp_subtotal;
};

// Reads every row before returning, so callers can update the same tables without a query still
// stepping over them.
template <class... A>
std::vector<Slice> read_slices(Db& db, std::string_view sql, const A&... args) {
  std::vector<Slice> slices;
  auto q = db.query(sql);
  q.bind_all(args...);
  while (q.step()) slices.push_back({q.int64(0), q.opt_int64(1), q.int64(2), q.int64(3), q.int64(4)});
  return slices;
}

}  // namespace

// Gives back only what returns have not already put back. A slice of 10 costing 1000 with 4
// returned raises its layer by 6 and 600. A slice without a layer gives nothing back but is still
// deleted.
void undo_sale_batches(Db& db, std::string_view id_penjualan) {
  for (const auto& slice : read_slices(db, kSaleSlices, id_penjualan)) {
    std::int64_t back = slice.jumlah - slice.jumlah_kembali;
    if (slice.id_batch && back > 0) {
      // Back into the very layer it came from, so the quantity keeps that layer's age.
      db.query(kRaiseLayer)
          .bind_all(back, prorata_share(slice.hpp_subtotal, back, slice.jumlah), *slice.id_batch)
          .run();
    }
    // Goes before the slices themselves, so no return row is left naming a deleted slice.
    db.query(kDeleteReturnRowsOfSlice).bind_all(slice.id).run();
  }
  db.query(kDeleteSaleSlices).bind_all(id_penjualan).run();
  db.query(kClearSaleCost).bind_all(id_penjualan).run();
}

// Returns each affected product once, even when several lines bought it; after the deletes the
// layers can no longer tell which products they were.
std::vector<std::int64_t> undo_purchase_batches(Db& db, std::int64_t id_pembelian) {
  std::vector<std::pair<std::int64_t, std::int64_t>> layers;
  {
    auto q = db.query(kPurchaseLayers);
    q.bind_all(id_pembelian);
    while (q.step()) layers.emplace_back(q.int64(0), q.int64(1));
  }
  std::vector<std::int64_t> products;
  for (const auto& [id, id_produk] : layers) {
    // Both links are cleared before the layer goes, so no slice or return row points at a missing
    // id.
    db.query(kDetachSlices).bind_all(id).run();
    db.query(kDetachReturnRows).bind_all(id).run();
    db.query(kDeleteLayer).bind_all(id).run();
    if (std::find(products.begin(), products.end(), id_produk) == products.end()) products.push_back(id_produk);
  }
  return products;
}

ReturnPlacement return_into_batches(Db& db, std::int64_t id_retur, std::string_view id_penjualan,
                                    std::int64_t id_produk, std::int64_t id_satuan, std::int64_t qty) {
  ReturnPlacement placed;
  std::int64_t rest = qty;
  for (const auto& slice : read_slices(db, kReturnCandidates, id_penjualan, id_produk, id_satuan)) {
    if (rest < 1) break;
    std::int64_t t = std::min(slice.jumlah - slice.jumlah_kembali, rest);
    // Divides by the slice's full jumlah, not by what is left of it, because hpp_subtotal covers
    // the whole: 1 out of 3 costing 900 is worth 300.
    std::int64_t value = prorata_share(slice.hpp_subtotal, t, slice.jumlah);
    // The layer is raised first; if no row changed, the slice stays unmarked and rest stays whole
    // for the next candidate.
    if (db.query(kRaiseLayer).bind_all(t, value, *slice.id_batch).run() == 0) continue;  // the layer is gone
    db.query(kMarkReturned).bind_all(t, slice.id).run();
    db.query(kInsertReturnRow).bind_all(id_retur, slice.id, *slice.id_batch, t, value).run();
    placed.jumlah += t;
    placed.nilai = saturating_add(placed.nilai, value);
    rest -= t;
  }
  return placed;
}

void cancel_return_batches(Db& db, std::int64_t id_retur) {
  struct Placement {
    std::int64_t id_keluar;
    std::optional<std::int64_t> id_batch;
    std::int64_t jumlah;
  };
  std::vector<Placement> placements;
  {
    auto q = db.query(kReturnRows);
    q.bind_all(id_retur);
    while (q.step()) placements.push_back({q.int64(0), q.opt_int64(1), q.int64(2)});
  }
  for (const auto& p : placements) {
    // Done even when the layer is detached or gone, so the slice counts as sold again in every
    // case.
    db.query(kUnmarkReturned).bind_all(p.jumlah, p.id_keluar).run();
    if (!p.id_batch) continue;
    std::int64_t sisa = 0, nilai = 0;
    {
      // Read anew for each placement, as an earlier one may have lowered the same layer.
      auto q = db.query(kLayerRemaining);
      q.bind_all(*p.id_batch);
      if (!q.step()) continue;  // the layer is gone
      sisa = q.int64(0);
      nilai = q.int64(1);
    }
    // Only what the layer still holds; the caller's resync takes any excess elsewhere.
    std::int64_t t = std::min(p.jumlah, sisa);
    if (t <= 0) continue;
    // Emptying the layer takes its whole value, so rounding leaves no money on a quantity of 0.
    // Otherwise the share follows the layer's present value: 4 of 10 worth 1000 takes 400.
    std::int64_t value = t == sisa ? nilai : prorata_share(nilai, t, sisa);
    db.query(kLowerLayer).bind_all(t, value, *p.id_batch).run();
  }
  db.query(kDeleteReturnRows).bind_all(id_retur).run();
}

void delete_product_batches(Db& db, std::int64_t id_produk) {
  db.query(kDeleteProductReturnRows).bind_all(id_produk).run();
  db.query(kDeleteProductSlices).bind_all(id_produk).run();
  db.query(kDeleteProductLayers).bind_all(id_produk).run();
}

// The result is the number of products gone through, not of those changed. The ids are collected
// first, so the syncing starts only after the product query has ended.
Result<std::int64_t> reconcile_all_products(Db& db) {
  std::vector<std::int64_t> ids;
  {
    auto q = db.query(kAllProducts);
    while (q.step()) ids.push_back(q.int64(0));
  }
  for (std::int64_t id : ids) ORVEN_CHECK(sync_product_batches(db, id, kSumberPenyesuaian));
  return static_cast<std::int64_t>(ids.size());
}

}  // namespace orven::db
