// Deriving every layer and sale-line cost again from the movement history.

#include <optional>

#include "db/derived/sales_by_day.h"
#include "db/fifo.h"
#include "db/fifo/fifo_sql.h"
#include "db/store/money.h"

namespace orven::db {
namespace {

using fifo_sql::kSetLineCost;

constexpr std::string_view kWipe[] = {
    "DELETE FROM stok_batch_retur",
    "DELETE FROM stok_batch_keluar",
    "DELETE FROM stok_batch_fifo",
    "UPDATE penjualan_detail SET hpp_fifo = NULL",
    "UPDATE retur_penjualan SET total_hpp_fifo = NULL",
    "UPDATE retur_penjualan_detail SET hpp_fifo = NULL",
};
// By product, as the replay comes; of one product's rows the last, the
// smallest unit (lowest konversi, then id), counts.
constexpr std::string_view kBasePrices =
    "SELECT ps.id_produk, CAST(COALESCE(ps.harga_beli,0) AS INTEGER), CAST(COALESCE(ps.konversi,1) AS INTEGER) "
    "FROM data_produk_satuan ps ORDER BY ps.id_produk, ps.konversi DESC, ps.id DESC";
// The whole replay as one statement, so SQLite sorts (spilling to disk) and the
// rebuild holds the state of one product at a time: the rows come product by
// product, each product's in time order. Movements of voided or cancelled documents
// and rows with a quantity below 1 take no part. The n-th taking-part receipt of a
// purchase or return and the n-th taking-part sale stock-out of one document line
// key (reference, product, unit), in replay order, is matched to the n-th line of
// that key in line order. Receipts of the same moment come before issues, so a
// sale never runs ahead of its stock; a bare date replays at midnight of that day.
// Columns: the movement's id, id_produk, unit and qty (read as the movement rows
// hold them), kind (0 receipt, 1 issue), line source (1 purchase, 2 return,
// 3 sale), the matched line's price and quantity, the matched sale line.
const std::string kReplay = fmt::format(
    R"sql(
WITH movements AS (
  SELECT 0 AS kind, id, id_produk, COALESCE(id_satuan, 1) AS id_satuan, qty, COALESCE(sumber, '') AS sumber,
         COALESCE(no_referensi, '') AS ref, {replay_time} AS sort_key
  FROM stok_masuk
  UNION ALL
  SELECT 1, id, id_produk, COALESCE(id_satuan, 1), qty, COALESCE(sumber, ''), COALESCE(no_referensi, ''),
         {replay_time}
  FROM stok_keluar
),
events AS (
  SELECT kind, id, id_produk, id_satuan, qty, ref, sort_key,
         CASE WHEN kind = 0 AND sumber = 'pembelian' THEN 1
              WHEN kind = 0 AND sumber = 'retur_penjualan' THEN 2
              WHEN kind = 1 AND sumber = 'penjualan' THEN 3 END AS source
  FROM movements
  WHERE qty >= 1
    AND NOT (((kind = 0 AND sumber = 'pembelian') OR (kind = 1 AND sumber = 'void_pembelian'))
             AND ref IN (SELECT COALESCE(no_faktur, '') FROM pembelian WHERE status = 'void'))
    AND NOT (((kind = 0 AND sumber = 'void_penjualan') OR (kind = 1 AND sumber = 'penjualan'))
             AND ref IN ({void_sales}))
    AND NOT (((kind = 0 AND sumber = 'retur_penjualan') OR (kind = 1 AND sumber = 'batal_retur'))
             AND ref IN ({cancelled_returns}))
),
numbered_events AS (
  SELECT *, ROW_NUMBER() OVER (PARTITION BY source, ref, id_produk, id_satuan ORDER BY sort_key, id) AS nth
  FROM events
),
lines AS (
  SELECT 1 AS source, COALESCE(p.no_faktur, '') AS ref, d.id_produk, d.id_satuan,
         CAST(COALESCE(d.harga_beli, 0) AS INTEGER) AS harga, CAST(COALESCE(d.jumlah, 0) AS INTEGER) AS jumlah,
         NULL AS line_id, d.id_pembelian_detail AS line_order
  FROM pembelian_detail d JOIN pembelian p ON p.id_pembelian = d.id_pembelian
  WHERE p.status = 'selesai'
  UNION ALL
  SELECT 2, COALESCE(r.no_retur, ''), d.id_produk, d.id_satuan, CAST(COALESCE(d.harga_beli_copy, 0) AS INTEGER),
         CAST(COALESCE(d.jumlah, 0) AS INTEGER), NULL, d.id
  FROM retur_penjualan_detail d JOIN retur_penjualan r ON r.id_retur = d.id_retur
  WHERE r.status = 'selesai'
  UNION ALL
  SELECT 3, id_penjualan, id_produk, id_satuan, NULL, NULL, id_penjualan_detail, id_penjualan_detail
  FROM penjualan_detail
),
numbered_lines AS (
  SELECT *, ROW_NUMBER() OVER (PARTITION BY source, ref, id_produk, id_satuan ORDER BY line_order) AS nth
  FROM lines
)
SELECT e.id, e.id_produk, e.id_satuan, e.qty, e.kind, e.source, l.harga, l.jumlah, l.line_id
FROM numbered_events e
LEFT JOIN numbered_lines l
  ON e.source IS NOT NULL AND l.source = e.source AND l.ref = e.ref AND l.id_produk = e.id_produk
     AND l.id_satuan = e.id_satuan AND l.nth = e.nth
ORDER BY e.id_produk, e.sort_key, e.kind, e.id
)sql",
    fmt::arg("replay_time", fifo_sql::kMovementReplayTime), fmt::arg("void_sales", fifo_sql::kVoidSales),
    fmt::arg("cancelled_returns", fifo_sql::kCancelledReturns));
constexpr std::string_view kRebuildKeterangan = "Saldo awal FIFO (dari riwayat stok)";

enum class Kind : std::int64_t { Masuk = 0, Keluar = 1 };
enum class LineSource : std::int64_t { Purchase = 1, Return = 2, Sale = 3 };

// The buying price of the smallest unit, read beside the replay: both come in
// ascending product order, so only the current product's price is held.
class BasePrices {
 public:
  explicit BasePrices(Db& db) : q_(db.query(kBasePrices)) { more_ = q_.step(); }
  // For ascending products only.
  UnitPrice of(std::int64_t id_produk) {
    UnitPrice price;
    while (more_ && q_.int64(0) <= id_produk) {
      if (q_.int64(0) == id_produk) price = UnitPrice{q_.int64(1), q_.int64(2)};
      more_ = q_.step();
    }
    return price;
  }

 private:
  Query q_;
  bool more_ = false;
};

Status write_layers(Db& db, std::int64_t id_produk, const ReplayQueue& queue, FifoRebuildCounts& counts) {
  if (queue.layers().empty()) return ok();
  std::optional<std::int64_t> id_satuan = smallest_unit(db, id_produk);
  for (const auto& layer : queue.layers()) {
    NewBatch batch;
    batch.id_produk = id_produk;
    batch.id_satuan = id_satuan;
    batch.tanggal_masuk = std::string(kRebuildLayerTime);
    batch.jumlah = layer.jumlah;
    batch.nilai = layer.nilai;
    batch.sumber = std::string(kSumberStokAwal);
    batch.keterangan = std::string(kRebuildKeterangan);
    ORVEN_TRY(auto id, insert_batch(db, batch));
    (void)id;
    ++counts.batch;
  }
  return ok();
}

Result<FifoRebuildCounts> rebuild(Db& db) {
  // Every sale line's cost is written anew: the day totals are counted once at the end.
  bool day_totals_held = hold_sales_by_day(db);
  for (auto sql : kWipe) db.query(sql).run();

  FifoRebuildCounts counts;
  {
    BasePrices base_prices(db);
    std::optional<std::int64_t> product;  // whose rows are being replayed
    UnitPrice base_price;
    ReplayQueue queue;
    auto q = db.query(kReplay);
    while (q.step()) {
      std::int64_t id_produk = q.int64(1);
      if (id_produk != product) {
        // The product's rows have ended: its layers are final. Written while the
        // replay still reads: its rows are all sorted before the first one comes
        // back, and neither layers nor costs are among what it reads.
        if (product) ORVEN_CHECK(write_layers(db, *product, queue, counts));
        product = id_produk;
        base_price = base_prices.of(id_produk);
        queue.reset();
      }
      (void)q.int64(2);  // the unit keys the line match; a value of another type is refused here
      std::int64_t qty = q.int64(3);
      auto kind = static_cast<Kind>(q.int64(4));
      std::optional<LineSource> source;
      if (!q.is_null(5)) source = static_cast<LineSource>(q.int64(5));
      if (kind == Kind::Masuk) {
        // The line's own quantity and price value the receipt; without a line, the buying price does.
        bool priced = source && *source != LineSource::Sale && !q.is_null(6);
        std::int64_t value = priced ? saturating_mul(q.int64(7), q.int64(6)) : base_price.value_of(qty);
        queue.push(qty, value);
      } else {
        auto taken = queue.take(qty, base_price);
        if (source == LineSource::Sale && !q.is_null(8)) {
          counts.baris_penjualan += db.query(kSetLineCost).bind_all(taken.nilai, q.int64(8)).run();
        }
      }
    }
    if (product) ORVEN_CHECK(write_layers(db, *product, queue, counts));
  }
  if (day_totals_held) refill_sales_by_day(db);
  counts.produk_disesuaikan = static_cast<std::int64_t>(check_fifo_consistency(db).size());
  ORVEN_TRY(auto visited, reconcile_all_products(db));
  (void)visited;
  return counts;
}

}  // namespace

Result<FifoRebuildCounts> rebuild_fifo(Db& db) {
  return db_errors_as_failure([&] { return rebuild(db); });
}

}  // namespace orven::db
