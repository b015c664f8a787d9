// Reading the state of the layers for the maintenance screens.

#include "db/fifo.h"
#include "db/store/money.h"
#include "db/stored_rules.h"

namespace orven::db {
namespace {

// Value leaves a layer with its pieces, the last piece taking what is left:
// a layer with no piece left holds no value.
constexpr std::string_view kFifoSpentLayerHoldsNoValue = "jumlah_sisa != 0 OR nilai_sisa = 0";

// A product's layers with a quantity or value below zero, or spent with a
// value left, are each a layer no writer makes.
const std::string kFifoPeriksaConsistency = fmt::format(
    "SELECT p.id_produk, p.kode_produk, p.nama_produk, COALESCE(p.stok_dasar, 0), "
    "(SELECT {} FROM stok_batch_fifo b WHERE b.id_produk = p.id_produk), "
    "COALESCE((SELECT COUNT(*) FROM stok_batch_fifo b WHERE b.id_produk = p.id_produk "
    "AND (b.jumlah_sisa < 0 OR b.nilai_sisa < 0 OR NOT ({}))), 0) "
    "FROM data_produk p ORDER BY p.nama_produk",
    saturated_sum_sql("b.jumlah_sisa"), kFifoSpentLayerHoldsNoValue);
constexpr std::string_view kFifoPeriksaOpenLayers =
    "SELECT tanggal_masuk, sumber, jumlah_awal, jumlah_sisa, nilai_sisa FROM stok_batch_fifo "
    "WHERE id_produk = ?1 AND jumlah_sisa > 0 ORDER BY tanggal_masuk ASC, id ASC";

}  // namespace

std::vector<FifoTidakSinkronRow> check_fifo_consistency(Db& db) {
  std::vector<FifoTidakSinkronRow> rows;
  auto q = db.query(kFifoPeriksaConsistency);
  while (q.step()) {
    std::int64_t stock = std::max<std::int64_t>(0, q.int64(3));
    std::int64_t sum = q.int64(4);
    if (sum == stock && q.int64(5) == 0) continue;
    rows.push_back({q.int64(0), q.text(1), q.text(2), q.int64(3), sum, saturating_sub(sum, stock)});
  }
  return rows;
}

void add_fifo_stored_rules(StoredRules& rules) {
  rules.rows.push_back({"stok_batch_fifo", "nilai_sisa", {"jumlah_sisa", "nilai_sisa"}, kFifoSpentLayerHoldsNoValue});
  // A layer goes with its product and names the purchase line it came from
  // (none: an opening stock, a count or an adjustment), which takes its
  // layers along when it goes; its unit of measure and the account that
  // made it may be gone since.
  rules.links.push_back({"stok_batch_fifo", "id_produk", StoredLinkKind::Exists, "data_produk", "id_produk"});
  rules.links.push_back({"stok_batch_fifo", "id_pembelian_detail", StoredLinkKind::Exists, "pembelian_detail",
                         "id_pembelian_detail", "", "c.id_pembelian_detail IS NULL"});
  rules.links.push_back({"stok_batch_fifo", "id_satuan", StoredLinkKind::Outlived});
  rules.links.push_back({"stok_batch_fifo", "user_id", StoredLinkKind::Outlived});
  // A slice names the sale line it was sold on and the layer it came from (a
  // layer that goes lets its slices go: none); a return's row names the
  // return, the slice it took back and its layer, as the slices do.
  rules.links.push_back(
      {"stok_batch_keluar", "id_batch", StoredLinkKind::Exists, "stok_batch_fifo", "id", "", "c.id_batch IS NULL"});
  rules.links.push_back(
      {"stok_batch_keluar", "id_penjualan_detail", StoredLinkKind::Exists, "penjualan_detail", "id_penjualan_detail"});
  rules.links.push_back({"stok_batch_keluar", "id_penjualan", StoredLinkKind::Exists, "penjualan", "id_penjualan"});
  rules.links.push_back({"stok_batch_keluar", "id_produk", StoredLinkKind::Exists, "data_produk", "id_produk"});
  rules.links.push_back({"stok_batch_retur", "id_retur", StoredLinkKind::Exists, "retur_penjualan", "id_retur"});
  rules.links.push_back({"stok_batch_retur", "id_keluar", StoredLinkKind::Exists, "stok_batch_keluar", "id"});
  rules.links.push_back(
      {"stok_batch_retur", "id_batch", StoredLinkKind::Exists, "stok_batch_fifo", "id", "", "c.id_batch IS NULL"});
  // A layer came from a purchase, an opening stock or an adjustment.
  rules.declare("stok_batch_fifo", StoredForm::Key, {"id"});
  rules.declare("stok_batch_fifo", StoredForm::Time, {"tanggal_masuk", "created_at", "updated_at"});
  rules.declare("stok_batch_fifo", StoredForm::Figure, {"jumlah_awal", "jumlah_sisa", "nilai_awal", "nilai_sisa"});
  rules.declare("stok_batch_fifo", StoredForm::Set, {"sumber"},
                {kSumberPembelian, kSumberStokAwal, kSumberPenyesuaian});
  rules.declare("stok_batch_fifo", StoredForm::Free, {"keterangan"});
  rules.declare("stok_batch_keluar", StoredForm::Key, {"id"});
  rules.declare("stok_batch_keluar", StoredForm::Figure, {"jumlah", "jumlah_kembali", "hpp_subtotal"});
  rules.declare("stok_batch_keluar", StoredForm::Flag, {"estimasi"});
  rules.declare("stok_batch_keluar", StoredForm::Time, {"created_at"});
  rules.declare("stok_batch_retur", StoredForm::Key, {"id"});
  rules.declare("stok_batch_retur", StoredForm::Figure, {"jumlah", "nilai"});
}

std::vector<FifoLayerRow> read_open_layers(Db& db, std::int64_t id_produk) {
  std::vector<FifoLayerRow> rows;
  auto q = db.query(kFifoPeriksaOpenLayers);
  q.bind_all(id_produk);
  while (q.step()) {
    std::int64_t qty = q.int64(3), total = q.int64(4);
    rows.push_back({q.text(0), q.text(1), q.int64(2), qty, total, prorata_share(total, 1, qty)});
  }
  return rows;
}

}  // namespace orven::db
