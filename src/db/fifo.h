#pragma once
// FIFO cost layers: every receipt of stock is a layer, a sale line takes its
// cost from the oldest open layers, returns put quantities back where they came
// from, and the rebuild derives all of it again from the movement history.
//
// The services run on the caller's connection inside the caller's transaction
// and never begin, commit or roll back. A failing statement throws DbError with
// SQLite's text, which the caller's transaction guard turns into a rollback;
// the engine's only own message is kBatchQtyMessage.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/command.h"
#include "base/json_text.h"
#include "base/result.h"
#include "db/store/database.h"

namespace orven::db {

inline constexpr std::string_view kBatchQtyMessage = "Qty batch harus lebih dari 0";
inline constexpr std::string_view kSumberStokAwal = "stok_awal";
inline constexpr std::string_view kSumberPenyesuaian = "penyesuaian";
inline constexpr std::string_view kSumberPembelian = "pembelian";
// Rebuilt layers carry this time, so they are taken before any later receipt.
inline constexpr std::string_view kRebuildLayerTime = "2000-01-01 00:00:00";

// ---- Value arithmetic: the two rounding rules, each in one place -------------

// The rupiah share of `part` base units out of `whole`: (value × part + ⌊whole/2⌋)
// / whole in 128 bits, truncating, saturated to 64 bits; 0 when whole < 1.
std::int64_t prorata_share(std::int64_t value, std::int64_t part, std::int64_t whole);

// The buying price of a product's smallest unit: harga_beli per `konversi` base units.
struct UnitPrice {
  std::int64_t harga_beli = 0;
  std::int64_t konversi = 1;
  // The value of qty base units: (sat(qty × harga_beli) + ⌊k/2⌋) / k, with k = konversi
  // and any konversi below 2 counted as 1.
  std::int64_t value_of(std::int64_t qty) const;
};

// The cost of the part of a return line that found no slice to go back to:
// ((q − placed) × sat(jumlah × harga_beli_copy) + ⌊q/2⌋) / q; 0 when q < 1.
std::int64_t unplaced_return_cost(std::int64_t q, std::int64_t placed, std::int64_t jumlah,
                                  std::int64_t harga_beli_copy);

// A purchase layer's value as its line priced it, in SQL over the line `p`
// (pembelian_detail) and the layer `c` (stok_batch_fifo): of the line's
// subtotal, the part the layer's pieces are of the line's pieces in base
// units, rounded half up as prorata_share rounds it; NULL for a line of no
// pieces. kFifoLineValue and kFifoLinePieces are its two figures.
extern const std::string kFifoLineValue;
extern const std::string kFifoLinePieces;
extern const std::string kFifoLineShare;

// ---- Layers: insert, sync, consume, purchase ---------------------------------

struct BatchSlice {
  std::optional<std::int64_t> id_batch;  // absent for the estimated rest
  std::int64_t jumlah = 0;
  std::int64_t nilai = 0;
  bool estimasi = false;
};

struct NewBatch {
  std::int64_t id_produk = 0;
  std::optional<std::int64_t> id_satuan;
  std::optional<std::int64_t> id_pembelian_detail;
  std::optional<std::string> tanggal_masuk;  // local now when absent
  std::int64_t jumlah = 0;
  std::int64_t nilai = 0;  // a negative value is stored as 0
  std::string sumber;
  std::optional<std::string> keterangan;
};

// The sum of jumlah_sisa over all the product's layers.
std::int64_t open_layer_quantity(Db& db, std::int64_t id_produk);
// The product's smallest unit (lowest konversi, then lowest row id); nullopt
// when it has none or the lookup fails.
std::optional<std::int64_t> smallest_unit(Db& db, std::int64_t id_produk);
// The buying price of the product's smallest unit; zero price when it has no
// unit or the lookup fails.
UnitPrice smallest_unit_price(Db& db, std::int64_t id_produk);
// The value of qty base units at the buying price of the smallest unit.
std::int64_t value_at_buying_price(Db& db, std::int64_t id_produk, std::int64_t qty);

// Inserts one layer and answers its id; refuses a quantity below 1.
Result<std::int64_t> insert_batch(Db& db, const NewBatch& batch);

// Brings the product's open layers to max(0, stok_dasar): a gap becomes one
// automatic layer at the buying price, an excess is consumed oldest first.
// A missing product is left alone.
Status sync_product_batches(Db& db, std::int64_t id_produk, std::string_view sumber);

// Takes qty base units from the open layers oldest first; what lies beyond them
// is one estimated slice, valued at the unit cost of the latest layer.
std::vector<BatchSlice> consume_batches(Db& db, std::int64_t id_produk, std::int64_t qty);

// Turns a purchase line into a layer, limited to the gap between the stock
// (already raised by the purchase) and the open layers.
Status add_purchase_batch(Db& db, std::int64_t id_pembelian_detail, std::int64_t id_produk, std::int64_t id_satuan,
                          std::int64_t qty, std::int64_t nilai);

// The cost step of a sale line posting, run after the line row is inserted and
// before the stock is lowered: sync, consume qty, one stok_batch_keluar row per
// slice, and the line's hpp_fifo. Answers the line's cost (0, with hpp_fifo
// left NULL, when qty < 1).
Result<std::int64_t> cost_sale_line(Db& db, std::int64_t id_penjualan_detail, std::string_view id_penjualan,
                                    std::int64_t id_produk, std::int64_t qty);

// ---- Reversal: voids, edits, returns, deletion --------------------------------

struct ReturnPlacement {
  std::int64_t jumlah = 0;
  std::int64_t nilai = 0;
};

// Gives back to their layers what the sale's slices took and has not been
// returned, then deletes the slices and their return rows and clears hpp_fifo.
void undo_sale_batches(Db& db, std::string_view id_penjualan);
// Deletes the layers of the purchase's lines, detaching the slices and return
// rows that point to them; answers their products in order of first appearance.
std::vector<std::int64_t> undo_purchase_batches(Db& db, std::int64_t id_pembelian);
// Puts up to qty base units of a sale's non-bonus line back into the layers its
// slices came from, latest slice first; answers what was placed.
ReturnPlacement return_into_batches(Db& db, std::int64_t id_retur, std::string_view id_penjualan,
                                    std::int64_t id_produk, std::int64_t id_satuan, std::int64_t qty);
// Takes a return's placements out of their layers again at the layers' current
// average cost and deletes them.
void cancel_return_batches(Db& db, std::int64_t id_retur);
// Deletes every layer, slice and return row of the product.
void delete_product_batches(Db& db, std::int64_t id_produk);
// Syncs every product of data_produk with the source "penyesuaian"; answers how
// many products were visited.
Result<std::int64_t> reconcile_all_products(Db& db);

// ---- Replay queue: the oldest-first logic in memory, for the rebuild --------

class ReplayQueue {
 public:
  struct Layer {
    std::int64_t jumlah = 0;
    std::int64_t nilai = 0;
    bool operator==(const Layer&) const = default;
  };
  struct Taken {
    std::int64_t nilai = 0;
    bool estimasi = false;
  };

  // Receives qty worth cost; part or all of it first pays off the shortfall.
  void push(std::int64_t qty, std::int64_t cost);
  // Takes qty from the front; a rest beyond the queue is costed at the unit cost
  // of the last pushed layer (or at `price` before any push) and owed as shortfall.
  Taken take(std::int64_t qty, const UnitPrice& price);

  // The open layers, oldest first; valid until the next push, take or reset.
  std::span<const Layer> layers() const { return std::span<const Layer>(layers_).subspan(head_); }
  std::int64_t shortfall() const { return shortfall_; }
  // Empties the queue for the next product, keeping its storage.
  void reset();

 private:
  void drop_front();

  // Layers before head_ are used up: taking advances the head instead of
  // moving the rest forward, and the used-up part is dropped in one go.
  std::vector<Layer> layers_;
  std::size_t head_ = 0;
  std::int64_t shortfall_ = 0;
  std::optional<Layer> last_pushed_;
};

// ---- Rebuild -------------------------------------------------------------------

// Serialised as FifoBangunUlangResult.
struct FifoRebuildCounts {
  std::int64_t batch = 0;
  std::int64_t baris_penjualan = 0;
  std::int64_t produk_disesuaikan = 0;
};

// Throws away every layer, slice and FIFO cost and derives them again by
// replaying the movement history, then reconciles every product. Runs inside the
// caller's transaction; answers the counts or the first error's text, leaving the
// half-done work for the caller to roll back.
Result<FifoRebuildCounts> rebuild_fifo(Db& db);

// ---- Maintenance reads ---------------------------------------------------------

struct FifoTidakSinkronRow {
  std::int64_t id_produk = 0;
  std::string kode_produk;
  std::string nama_produk;
  std::int64_t stok_dasar = 0;
  std::int64_t sisa_batch = 0;
  std::int64_t selisih = 0;
};

struct FifoLayerRow {
  std::string tanggal;
  std::string sumber;
  std::int64_t qty_awal = 0;
  std::int64_t qty = 0;
  std::int64_t total = 0;
  std::int64_t per_unit = 0;
};

// The products whose open layer quantity differs from max(0, stok_dasar) or
// that have a layer with a negative quantity or value, spent with a value
// left, or worth other than its source priced it (the intake's rules of a
// layer), or a sale's, a return's or a purchase layer's cost that its own
// records (its slices, its movement, its buying price) no longer hold,
// ordered by name: a rebuild from the history prices them again.
std::vector<FifoTidakSinkronRow> check_fifo_consistency(Db& db);
// The product's open layers in the order they will be consumed.
std::vector<FifoLayerRow> read_open_layers(Db& db, std::int64_t id_produk);
// The same for an acting user who must be an active Admin.
Result<std::vector<FifoLayerRow>> list_fifo_layers(Db& db, std::int64_t actor_id, std::int64_t id_produk);

// ---- Records of the FIFO cost report, serialised with their fields in order ------

struct LaporanFifoProdukRow {
  std::int64_t id_produk = 0;
  std::string kode_produk;
  std::string nama_produk;
  std::int64_t qty_terjual = 0;
  std::int64_t hpp_saat_ini = 0;
  std::int64_t hpp_fifo = 0;
  std::int64_t selisih = 0;
};

struct LaporanFifoRingkasan {
  std::int64_t penjualan_bersih = 0;
  std::int64_t hpp_saat_ini = 0;
  std::int64_t hpp_fifo = 0;
  std::int64_t selisih_hpp = 0;
  std::int64_t laba_kotor_saat_ini = 0;
  std::int64_t laba_kotor_fifo = 0;
  std::int64_t baris_estimasi = 0;
};

// Its texts are views of where the report keeps them: a row per product
// with texts of its own cost an allocation each.
struct LaporanFifoPersediaanRow {
  std::int64_t id_produk = 0;
  std::string_view kode_produk;
  std::string_view nama_produk;
  std::int64_t stok_dasar = 0;
  std::int64_t qty_fifo = 0;
  std::int64_t nilai_fifo = 0;
  std::int64_t nilai_harga_beli = 0;
  bool tidak_sinkron = false;
};

void write_json(JsonText& out, const LaporanFifoProdukRow& r);
Json to_json(const LaporanFifoRingkasan& r);
void write_json(JsonText& out, const LaporanFifoPersediaanRow& r);
Json to_json(const FifoTidakSinkronRow& r);
Json to_json(const FifoLayerRow& r);
Json to_json(const FifoRebuildCounts& r);

// ---- Cost method -----------------------------------------------------------------

inline constexpr std::string_view kMetodeHppKey = "cfg.metode_hpp";
inline constexpr std::string_view kMetodeFifo = "fifo";
inline constexpr std::string_view kMetodeSnapshot = "snapshot";

// False only when the stored method is exactly "snapshot"; never fails.
bool is_fifo_active(Db& db);
// Stores "fifo" or "snapshot" for an active Admin and writes the audit row;
// refuses any other text with "Metode HPP tidak dikenal".
Status set_cost_method(Db& db, std::int64_t actor_id, std::string_view metode);

// ---- Commands ------------------------------------------------------------------

// db_get_metode_hpp, db_set_metode_hpp, db_fifo_periksa, db_fifo_selaraskan,
// db_fifo_layers, db_fifo_bangun_ulang.
std::span<const CommandRow> fifo_commands();

}  // namespace orven::db
