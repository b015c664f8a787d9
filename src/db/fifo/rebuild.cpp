// Deriving every layer and sale-line cost again from the movement history.

#include <algorithm>
#include <map>
#include <unordered_map>
#include <unordered_set>

#include "db/fifo.h"
#include "db/fifo/fifo_sql.h"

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
// Later rows replace earlier ones, so the smallest unit (lowest konversi, then id) stays.
constexpr std::string_view kBasePrices =
    "SELECT ps.id_produk, CAST(COALESCE(ps.harga_beli,0) AS INTEGER), CAST(COALESCE(ps.konversi,1) AS INTEGER) "
    "FROM data_produk_satuan ps ORDER BY ps.id_produk, ps.konversi DESC, ps.id DESC";
constexpr std::string_view kVoidSales = "SELECT id_penjualan FROM penjualan WHERE status = 'void'";
constexpr std::string_view kVoidPurchases = "SELECT no_faktur FROM pembelian WHERE status = 'void'";
constexpr std::string_view kCancelledReturns = "SELECT no_retur FROM retur_penjualan WHERE status = 'batal'";
constexpr std::string_view kPurchaseLines =
    "SELECT p.no_faktur, d.id_produk, d.id_satuan, CAST(COALESCE(d.harga_beli,0) AS INTEGER), "
    "CAST(COALESCE(d.jumlah,0) AS INTEGER) FROM pembelian_detail d JOIN pembelian p ON p.id_pembelian = d.id_pembelian "
    "WHERE p.status = 'selesai' ORDER BY d.id_pembelian_detail";
constexpr std::string_view kReturnLines =
    "SELECT r.no_retur, d.id_produk, d.id_satuan, CAST(COALESCE(d.harga_beli_copy,0) AS INTEGER), "
    "CAST(COALESCE(d.jumlah,0) AS INTEGER) FROM retur_penjualan_detail d JOIN retur_penjualan r ON r.id_retur = "
    "d.id_retur "
    "WHERE r.status = 'selesai' ORDER BY d.id";
constexpr std::string_view kSaleLines =
    "SELECT id_penjualan, id_produk, id_satuan, id_penjualan_detail FROM penjualan_detail ORDER BY id_penjualan_detail";
constexpr std::string_view kMovementColumns =
    "SELECT id, id_produk, COALESCE(id_satuan, 1), qty, COALESCE(sumber,''), COALESCE(no_referensi,''), tanggal FROM ";
constexpr std::string_view kRebuildKeterangan = "Saldo awal FIFO (dari riwayat stok)";

// A document line as the replay looks it up: (reference, product, unit).
struct LineKey {
  std::string ref;
  std::int64_t id_produk;
  std::int64_t id_satuan;
  bool operator==(const LineKey&) const = default;
};
struct LineKeyHash {
  std::size_t operator()(const LineKey& k) const {
    std::size_t h = std::hash<std::string>{}(k.ref);
    h ^= std::hash<std::int64_t>{}(k.id_produk) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
    h ^= std::hash<std::int64_t>{}(k.id_satuan) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
    return h;
  }
};
template <class T>
using LineQueues = std::unordered_map<LineKey, std::deque<T>, LineKeyHash>;

template <class T>
std::optional<T> pop_line(LineQueues<T>& queues, const LineKey& key) {
  auto it = queues.find(key);
  if (it == queues.end() || it->second.empty()) return std::nullopt;
  T front = it->second.front();
  it->second.pop_front();
  return front;
}

enum class Kind { Masuk = 0, Keluar = 1 };

struct Event {
  Kind kind;
  std::int64_t id;
  std::int64_t id_produk;
  std::int64_t id_satuan;
  std::int64_t qty;
  std::string sumber;
  std::string no_referensi;
  std::string sort_key;
};

// A bare date replays at midnight of that day.
std::string normalize_movement_time(const std::optional<std::string>& tanggal) {
  std::string text = tanggal.value_or("");
  return text.size() > 10 ? text : text + " 00:00:00";
}

std::unordered_set<std::string> read_refs(Db& db, std::string_view sql) {
  std::unordered_set<std::string> refs;
  auto q = db.query(sql);
  while (q.step()) refs.insert(q.opt_text(0).value_or(""));
  return refs;
}

// (price per line unit, quantity in the line's unit)
struct PricedLine {
  std::int64_t harga;
  std::int64_t jumlah;
};

LineQueues<PricedLine> read_priced_lines(Db& db, std::string_view sql) {
  LineQueues<PricedLine> queues;
  auto q = db.query(sql);
  while (q.step()) {
    queues[{q.opt_text(0).value_or(""), q.int64(1), q.int64(2)}].push_back({q.int64(3), q.int64(4)});
  }
  return queues;
}

void read_events(Db& db, Kind kind, std::string_view table, std::vector<Event>& events) {
  auto q = db.query_uncached(std::string(kMovementColumns) + std::string(table));
  while (q.step()) {
    events.push_back({kind, q.int64(0), q.int64(1), q.int64(2), q.int64(3), q.text(4), q.text(5),
                      normalize_movement_time(q.opt_text(6))});
  }
}

struct DocumentSets {
  std::unordered_set<std::string> void_sales, void_purchases, cancelled_returns;

  // A voided or cancelled document takes part with none of its movements.
  bool skipped(const Event& e) const {
    const std::unordered_set<std::string>* set = nullptr;
    if (e.kind == Kind::Masuk) {
      if (e.sumber == "pembelian") set = &void_purchases;
      if (e.sumber == "void_penjualan") set = &void_sales;
      if (e.sumber == "retur_penjualan") set = &cancelled_returns;
    } else {
      if (e.sumber == "penjualan") set = &void_sales;
      if (e.sumber == "batal_retur") set = &cancelled_returns;
      if (e.sumber == "void_pembelian") set = &void_purchases;
    }
    return set != nullptr && set->contains(e.no_referensi);
  }
};

Result<FifoRebuildCounts> rebuild(Db& db) {
  for (auto sql : kWipe) db.query(sql).run();

  std::unordered_map<std::int64_t, UnitPrice> base_prices;
  {
    auto q = db.query(kBasePrices);
    while (q.step()) base_prices[q.int64(0)] = UnitPrice{q.int64(1), q.int64(2)};
  }
  auto base_price = [&](std::int64_t id_produk) {
    auto it = base_prices.find(id_produk);
    return it == base_prices.end() ? UnitPrice{} : it->second;
  };

  DocumentSets docs{read_refs(db, kVoidSales), read_refs(db, kVoidPurchases), read_refs(db, kCancelledReturns)};
  LineQueues<PricedLine> purchase_lines = read_priced_lines(db, kPurchaseLines);
  LineQueues<PricedLine> return_lines = read_priced_lines(db, kReturnLines);
  LineQueues<std::int64_t> sale_lines;
  {
    auto q = db.query(kSaleLines);
    while (q.step()) sale_lines[{q.text(0), q.int64(1), q.int64(2)}].push_back(q.int64(3));
  }

  std::vector<Event> events;
  read_events(db, Kind::Masuk, "stok_masuk", events);
  read_events(db, Kind::Keluar, "stok_keluar", events);
  // Receipts of the same moment come before issues, so a sale never runs ahead of its stock.
  std::sort(events.begin(), events.end(), [](const Event& a, const Event& b) {
    if (a.sort_key != b.sort_key) return a.sort_key < b.sort_key;
    if (a.kind != b.kind) return a.kind < b.kind;
    return a.id < b.id;
  });

  std::map<std::int64_t, ReplayQueue> replay;  // ordered: layers are written by ascending product
  std::unordered_map<std::int64_t, std::int64_t> line_costs;
  for (const Event& e : events) {
    if (e.qty < 1 || docs.skipped(e)) continue;
    ReplayQueue& queue = replay[e.id_produk];
    LineKey key{e.no_referensi, e.id_produk, e.id_satuan};
    if (e.kind == Kind::Masuk) {
      std::optional<PricedLine> line;
      if (e.sumber == "pembelian") line = pop_line(purchase_lines, key);
      if (e.sumber == "retur_penjualan") line = pop_line(return_lines, key);
      // The line's own quantity and price value the receipt; without a line, the buying price does.
      std::int64_t value = line ? saturating_mul(line->jumlah, line->harga) : base_price(e.id_produk).value_of(e.qty);
      queue.push(e.qty, value);
    } else {
      auto taken = queue.take(e.qty, base_price(e.id_produk));
      if (e.sumber == "penjualan") {
        if (auto line_id = pop_line(sale_lines, key)) line_costs[*line_id] = taken.nilai;
      }
    }
  }

  FifoRebuildCounts counts;
  for (const auto& [id_produk, queue] : replay) {
    for (const auto& layer : queue.layers()) {
      NewBatch batch;
      batch.id_produk = id_produk;
      batch.id_satuan = smallest_unit(db, id_produk);
      batch.tanggal_masuk = std::string(kRebuildLayerTime);
      batch.jumlah = layer.jumlah;
      batch.nilai = layer.nilai;
      batch.sumber = std::string(kSumberStokAwal);
      batch.keterangan = std::string(kRebuildKeterangan);
      ORVEN_TRY(auto id, insert_batch(db, batch));
      (void)id;
      ++counts.batch;
    }
  }
  for (const auto& [line_id, cost] : line_costs) {
    counts.baris_penjualan += db.query(kSetLineCost).bind_all(cost, line_id).run();
  }
  counts.produk_disesuaikan = static_cast<std::int64_t>(check_fifo_consistency(db).size());
  ORVEN_TRY(auto visited, reconcile_all_products(db));
  (void)visited;
  return counts;
}

}  // namespace

Result<FifoRebuildCounts> rebuild_fifo(Db& db) {
  try {
    return rebuild(db);
  } catch (const DbError& e) {
    return fail(e.what());
  }
}

}  // namespace orven::db
