// Creating layers and taking quantities out of them.

#include "base/log.h"
#include "db/fifo.h"
#include "db/fifo/fifo_sql.h"
#include "db/stock_level.h"
#include "db/store/money.h"

namespace orven::db {
namespace {

using namespace fifo_sql;

// The placeholder takes the saturating sum of jumlah_sisa. No filter on jumlah_sisa here: a layer
// below zero lowers the total.
constexpr std::string_view kOpenLayerQuantity = "SELECT {} FROM stok_batch_fifo WHERE id_produk = ?1";
// Ties on konversi go to the lowest id, the same row the rebuild's price list settles on, so both
// value a piece from one unit.
constexpr std::string_view kSmallestUnit =
    "SELECT id_satuan FROM data_produk_satuan WHERE id_produk = ?1 ORDER BY konversi ASC, id ASC LIMIT 1";
constexpr std::string_view kSmallestUnitPrice =
    "SELECT CAST(COALESCE(harga_beli, 0) AS INTEGER), CAST(COALESCE(konversi, 1) AS INTEGER) FROM data_produk_satuan "
    "WHERE id_produk = ?1 ORDER BY konversi ASC, id ASC LIMIT 1";
// ?5 and ?6 each fill two columns, so a new layer starts with all its quantity and value left; a
// null ?4 dates it now.
constexpr std::string_view kInsertBatch =
    "INSERT INTO stok_batch_fifo (id_produk, id_satuan, id_pembelian_detail, tanggal_masuk, jumlah_awal, jumlah_sisa, "
    "nilai_awal, nilai_sisa, sumber, keterangan, created_at, updated_at) "
    "VALUES (?1, ?2, ?3, COALESCE(?4, datetime('now','localtime')), ?5, ?5, ?6, ?6, ?7, ?8, "
    "datetime('now','localtime'), datetime('now','localtime'))";
// The stock beside the quantity of layers below zero (only odd data has
// them): with the open layers that a sale line reads anyway, they give the
// sum over every layer without walking the emptied ones.
constexpr std::string_view kFifoLayersStockAndDeficit =
    "SELECT COALESCE(stok_dasar, 0), (SELECT {} FROM stok_batch_fifo "
    "WHERE id_produk = ?1 AND jumlah_sisa < 0) FROM data_produk WHERE id_produk = ?1";
// This order is the FIFO rule itself: oldest date first, then lowest id among layers of the same
// moment.
constexpr std::string_view kFifoLayersOpenLayers =
    "SELECT id, jumlah_sisa, nilai_sisa FROM stok_batch_fifo "
    "WHERE id_produk = ?1 AND jumlah_sisa > 0 ORDER BY tanggal_masuk ASC, id ASC";
// The newest by id, not by date, and spent layers count too: the amounts it came in with still
// give a price when nothing is left of it.
constexpr std::string_view kLatestLayer =
    "SELECT nilai_awal, jumlah_awal FROM stok_batch_fifo WHERE id_produk = ?1 ORDER BY id DESC LIMIT 1";
constexpr std::string_view kInsertSlice =
    "INSERT INTO stok_batch_keluar (id_batch, id_penjualan_detail, id_penjualan, id_produk, jumlah, hpp_subtotal, "
    "estimasi, created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, datetime('now','localtime'))";

constexpr std::string_view kKeteranganStokAwal = "Stok awal";
constexpr std::string_view kKeteranganOtomatis = "Penyesuaian stok (otomatis)";

struct LayerToTake {
  std::int64_t id, jumlah_sisa, nilai_sisa;
};

// A snapshot: once a layer is lowered or added, the list is stale and must be read again before
// another take.
std::vector<LayerToTake> read_layers_to_take(Db& db, std::int64_t id_produk) {
  std::vector<LayerToTake> open;
  auto q = db.query(kFifoLayersOpenLayers);
  q.bind_all(id_produk);
  while (q.step()) open.push_back({q.int64(0), q.int64(1), q.int64(2)});
  return open;
}

// Whether syncing the layers to the stock would change nothing: their sum
// already equals the stock (none below zero), or the product is missing.
// Anything it cannot tell for sure answers false, and the sync decides.
bool layers_match_stock(Db& db, std::int64_t id_produk, const std::vector<LayerToTake>& open) {
  auto q = db.query(fmt::format(fmt::runtime(kFifoLayersStockAndDeficit), saturated_sum_sql("jumlah_sisa")));
  q.bind_all(id_produk);
  if (!q.step()) return true;
  // Checked before the values are read as integers, so a stock stored as another type goes to the
  // sync instead of being compared here.
  if (q.storage_class(0) != SQLITE_INTEGER || q.storage_class(1) != SQLITE_INTEGER) return false;
  std::int64_t sum = q.int64(1);
  for (const LayerToTake& layer : open) {
    if (__builtin_add_overflow(sum, layer.jumlah_sisa, &sum)) return false;
  }
  // A stock below zero counts as zero, the same target sync_product_batches aims for.
  return sum == std::max<std::int64_t>(0, q.int64(0));
}

// Lowers the layers in the order given and returns slices whose quantities add up to qty. With
// layers of 3 pieces worth 300 and 5 worth 1000, taking 5 gives 3 for 300, then 2 for (1000 × 2 +
// 2) / 5 = 400. `open` must match what is stored, since the amounts come from it and not from a
// new read.
std::vector<BatchSlice> take_from_layers(Db& db, std::int64_t id_produk, const std::vector<LayerToTake>& open,
                                         std::int64_t qty) {
  std::vector<BatchSlice> slices;
  std::int64_t rest = qty;
  for (const auto& layer : open) {
    if (rest < 1) break;
    std::int64_t t = std::min(layer.jumlah_sisa, rest);
    // Whoever empties a layer takes all of its value, so no rounding remainder is left behind.
    std::int64_t value =
        t == layer.jumlah_sisa ? layer.nilai_sisa : prorata_share(layer.nilai_sisa, t, layer.jumlah_sisa);
    db.query(kLowerLayer).bind_all(t, value, layer.id).run();
    slices.push_back({layer.id, t, value, false});
    rest -= t;
  }
  // More was asked than the layers hold. The rest becomes one estimated slice with no layer,
  // priced as the latest layer came in: 4 pieces against 10 for 25000 cost 10000. Without a usable
  // layer the buying price decides.
  if (rest > 0) {
    std::optional<std::int64_t> value;
    {
      auto q = db.query(kLatestLayer);
      q.bind_all(id_produk);
      if (q.step() && q.int64(1) >= 1) value = prorata_share(q.int64(0), rest, q.int64(1));
    }
    if (!value) value = value_at_buying_price(db, id_produk, rest);
    slices.push_back({std::nullopt, rest, *value, true});
  }
  return slices;
}

}  // namespace

std::int64_t open_layer_quantity(Db& db, std::int64_t id_produk) {
  return db.query(fmt::format(fmt::runtime(kOpenLayerQuantity), saturated_sum_sql("jumlah_sisa")))
      .bind_all(id_produk)
      .first_int64()
      .value_or(0);
}

// No unit row and an unreadable one both give nullopt, so a layer can be stored without a unit.
std::optional<std::int64_t> smallest_unit(Db& db, std::int64_t id_produk) {
  try {
    auto q = db.query(kSmallestUnit);
    q.bind_all(id_produk);
    if (!q.step()) return std::nullopt;
    return q.opt_int64(0);
  } catch (const DbError& e) {
    // Only valuation depends on it, so a broken unit row must not stop a posting.
    log::warn(kLog, "Satuan terkecil produk {} tidak terbaca: {}", id_produk, e.what());
    return std::nullopt;
  }
}

UnitPrice smallest_unit_price(Db& db, std::int64_t id_produk) {
  try {
    auto q = db.query(kSmallestUnitPrice);
    q.bind_all(id_produk);
    if (!q.step()) return UnitPrice{};
    return UnitPrice{q.int64(0), q.int64(1)};
  } catch (const DbError& e) {
    log::warn(kLog, "Harga beli produk {} tidak terbaca: {}", id_produk, e.what());
    return UnitPrice{};
  }
}

// Price times quantity over konversi, rounded to the nearest: at 10000 per unit of 12, 5 pieces
// are worth (50000 + 6) / 12 = 4167.
std::int64_t value_at_buying_price(Db& db, std::int64_t id_produk, std::int64_t qty) {
  return smallest_unit_price(db, id_produk).value_of(qty);
}

// Refuses a quantity below 1, while a negative value is stored as 0. Returns the new layer's id.
Result<std::int64_t> insert_batch(Db& db, const NewBatch& batch) {
  if (batch.jumlah < 1) return fail(std::string(kBatchQtyMessage));
  db.query(kInsertBatch)
      .bind_all(batch.id_produk, batch.id_satuan, batch.id_pembelian_detail, batch.tanggal_masuk, batch.jumlah,
                std::max<std::int64_t>(batch.nilai, 0), batch.sumber, batch.keterangan)
      .run();
  return db.last_insert_id();
}

// Makes the layers add up to the stock, which is taken as right. With stock 10 and 7 in layers, a
// layer of 3 is added at the buying price; with stock 4, the oldest layers lose 3 and no slice is
// recorded, as no sale took them.
Status sync_product_batches(Db& db, std::int64_t id_produk, std::string_view sumber) {
  auto stock = read_base_stock(db, id_produk);
  if (!stock) return ok();
  std::int64_t target = std::max<std::int64_t>(0, *stock);
  std::int64_t open = open_layer_quantity(db, id_produk);
  if (open < target) {
    std::int64_t gap = target - open;
    NewBatch batch;
    batch.id_produk = id_produk;
    batch.id_satuan = smallest_unit(db, id_produk);
    batch.jumlah = gap;
    batch.nilai = value_at_buying_price(db, id_produk, gap);
    batch.sumber = std::string(sumber);
    batch.keterangan = std::string(sumber == kSumberStokAwal ? kKeteranganStokAwal : kKeteranganOtomatis);
    ORVEN_TRY(auto id, insert_batch(db, batch));
    (void)id;
  } else if (open > target) {
    (void)consume_batches(db, id_produk, open - target);
  }
  return ok();
}

// The layers are lowered at once, but the slices are only returned: nothing is written to
// stok_batch_keluar here.
std::vector<BatchSlice> consume_batches(Db& db, std::int64_t id_produk, std::int64_t qty) {
  if (qty < 1) return {};
  return take_from_layers(db, id_produk, read_layers_to_take(db, id_produk), qty);
}

// The stock must already include the purchase, because only the gap between stock and layers gets
// a layer. If 10 pieces for 50000 lift the stock from -4 to 6 with no open layer, the layer holds
// 6 worth 30000; the other 4 were already sold.
Status add_purchase_batch(Db& db, std::int64_t id_pembelian_detail, std::int64_t id_produk, std::int64_t id_satuan,
                          std::int64_t qty, std::int64_t nilai) {
  if (qty <= 0) return ok();
  auto stock = read_base_stock(db, id_produk);
  std::int64_t open = open_layer_quantity(db, id_produk);
  std::int64_t gap = (stock && *stock > 0 ? *stock : 0) - open;
  if (gap <= 0) return ok();
  std::int64_t t = std::min(gap, qty);
  NewBatch batch;
  batch.id_produk = id_produk;
  batch.id_satuan = id_satuan;
  batch.id_pembelian_detail = id_pembelian_detail;
  batch.jumlah = t;
  // The consistency check works out this same rounded share from the purchase line, so another
  // rounding here would get the product listed.
  batch.nilai = prorata_share(nilai, t, qty);
  batch.sumber = std::string(kSumberPembelian);
  ORVEN_TRY(auto id, insert_batch(db, batch));
  (void)id;
  return ok();
}

// Call it before the sale lowers the stock. Were a sale of 3 already off a stock of 10, the sync
// would drop 3 from the layers and the take another 3, leaving 4 against a stock of 7.
Result<std::int64_t> cost_sale_line(Db& db, std::int64_t id_penjualan_detail, std::string_view id_penjualan,
                                    std::int64_t id_produk, std::int64_t qty) {
  if (qty < 1) return std::int64_t{0};
  // Every posting leaves the layers equal to the stock, so the sync before
  // the take is nearly always a no-op: it runs only when they differ.
  std::vector<LayerToTake> open = read_layers_to_take(db, id_produk);
  if (!layers_match_stock(db, id_produk, open)) {
    ORVEN_CHECK(sync_product_batches(db, id_produk, kSumberPenyesuaian));
    // The sync may have added or lowered layers, so the first list no longer holds.
    open = read_layers_to_take(db, id_produk);
  }
  std::int64_t total = 0;
  for (const auto& slice : take_from_layers(db, id_produk, open, qty)) {
    db.query(kInsertSlice)
        .bind_all(slice.id_batch, id_penjualan_detail, id_penjualan, id_produk, slice.jumlah, slice.nilai,
                  slice.estimasi)
        .run();
    total = saturating_add(total, slice.nilai);
  }
  // The line's cost is the sum of its slices, estimated ones included.
  db.query(kSetLineCost).bind_all(total, id_penjualan_detail).run();
  return total;
}

}  // namespace orven::db
