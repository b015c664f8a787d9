// Reading the state of the layers for the maintenance screens.

#include <algorithm>
#include <limits>
#include <set>
#include <utility>

#include "db/fifo.h"
#include "db/fifo/costs_held.h"
#include "db/store/money.h"
#include "db/stored_rules.h"

namespace orven::db {

const std::string kFifoLinePieces = rounded_product_sql("p.jumlah", "p.konversi_copy");
const std::string kFifoLineValue = saturated_product_sql("p.subtotal", "c.jumlah_awal");
const std::string kFifoLineShare = fmt::format("(({0} + {1} / 2) / {1})", kFifoLineValue, kFifoLinePieces);

namespace {

// Value leaves a layer with its pieces, the last piece taking what is left:
// a layer with no piece left holds no value.
constexpr std::string_view kFifoSpentLayerHoldsNoValue = "jumlah_sisa != 0 OR nilai_sisa = 0";

// A layer no purchase line priced (an opening stock, a count, an adjustment,
// the part of a return no slice took back) came in at the buying price of
// the product's base unit at that moment, which no file keeps: a whole
// number of rupiah a piece. Only the rebuild writes layers at another
// price, each at its own time.
const std::string kFifoLayerAtBuyingPrice = fmt::format(
    "id_pembelian_detail IS NOT NULL OR (sumber = '{}' AND tanggal_masuk = '{}') "
    "OR nilai_awal = 0 OR nilai_awal % jumlah_awal = 0",
    kSumberStokAwal, kRebuildLayerTime);

// Where the buying price of the moment was one of a piece: the product's
// smallest unit is its base unit, as every product a file brings in has it
// (or it has no unit, and no price); an older database kept in place may
// hold a product whose smallest unit is a box.
constexpr std::string_view kFifoPricedByThePiece =
    "COALESCE((SELECT MIN(s.konversi) FROM data_produk_satuan s WHERE s.id_produk = c.id_produk), 1) < 2";

// What is left of a layer is worth its pieces at the price a piece it came
// in at. Each take, return and cancellation moves a share rounded to the
// rupiah: at a whole price a piece every share is exact, so the layer holds
// exactly its pieces' worth; at another price the roundings drift it, by
// less than a rupiah a piece, and the rule leaves it two.
const std::string kFifoLayerKeepsItsPrice =
    fmt::format("({0} - {1}) BETWEEN -({2}) AND ({2})", saturated_product_sql("nilai_sisa", "jumlah_awal"),
                saturated_product_sql("nilai_awal", "jumlah_sisa"),
                fmt::format("CASE WHEN nilai_awal % jumlah_awal = 0 THEN 0 ELSE 2 * {} END",
                            saturated_product_sql("jumlah_awal", "jumlah_sisa")));

// A purchase layer came in at its line's share (add_purchase_batch). A share
// whose product passes 64 bits is left alone.
const StoredLink kFifoLayerPricedByItsLine{
    "stok_batch_fifo",
    "nilai_awal",
    StoredLinkKind::Exists,
    "pembelian_detail",
    "id_pembelian_detail",
    fmt::format("p.id_pembelian_detail = c.id_pembelian_detail AND (c.nilai_awal = {} "
                "OR {} > 9223372036854775807 - {})",
                kFifoLineShare, kFifoLineValue, kFifoLinePieces),
    "c.id_pembelian_detail IS NULL",
    "",
    {{"stok_batch_fifo", "id_pembelian_detail"},
     {"stok_batch_fifo", "jumlah_awal"},
     {"pembelian_detail", "jumlah"},
     {"pembelian_detail", "konversi_copy"},
     {"pembelian_detail", "subtotal"}}};

// What is left of each product's layers, summed from the index that holds it.
const std::string kFifoPeriksaLayerSums =
    fmt::format("SELECT id_produk, {} FROM stok_batch_fifo GROUP BY id_produk ORDER BY id_produk",
                saturated_sum_sql("jumlah_sisa"));
// The products of the layers no writer makes: a quantity or value below
// zero, spent with a value left, or worth other than its source priced it.
// One pass over the layers in the order they are stored, the rules in its
// condition, where each is tried only while the layer has passed the ones
// before (a rule's subquery then runs for the layers it is about).
const std::string kFifoPeriksaLayersNoWriterMakes = fmt::format(
    "SELECT c.id_produk FROM stok_batch_fifo c NOT INDEXED "
    "WHERE c.jumlah_sisa < 0 OR c.nilai_sisa < 0 OR NOT ({}) OR (NOT COALESCE(({}), 0) AND {}) "
    "OR NOT COALESCE(({}), 0) OR ({} AND NOT EXISTS (SELECT 1 FROM main.pembelian_detail p WHERE {}))",
    kFifoSpentLayerHoldsNoValue, kFifoLayerAtBuyingPrice, kFifoPricedByThePiece, kFifoLayerKeepsItsPrice,
    stored_link_applies_sql(kFifoLayerPricedByItsLine, "main"),
    stored_link_sql(kFifoLayerPricedByItsLine.names, "main"));
constexpr std::string_view kFifoPeriksaStock = "SELECT id_produk, COALESCE(stok_dasar, 0) FROM data_produk";
// The products listed, by name, as the screen shows them.
constexpr std::string_view kFifoPeriksaNames =
    "SELECT id_produk, kode_produk, nama_produk, COALESCE(stok_dasar, 0) FROM data_produk ORDER BY nama_produk";
constexpr std::string_view kFifoPeriksaOpenLayers =
    "SELECT tanggal_masuk, sumber, jumlah_awal, jumlah_sisa, nilai_sisa FROM stok_batch_fifo "
    "WHERE id_produk = ?1 AND jumlah_sisa > 0 ORDER BY tanggal_masuk ASC, id ASC";

}  // namespace

std::vector<FifoTidakSinkronRow> check_fifo_consistency(Db& db) {
  std::vector<std::pair<std::int64_t, std::int64_t>> sisa;  // by product, in its order
  {
    auto q = db.query(kFifoPeriksaLayerSums);
    while (q.step()) sisa.emplace_back(q.int64(0), q.int64(1));
  }
  std::set<std::int64_t> listed = products_with_costs_off_their_records(db);
  {
    auto q = db.query(kFifoPeriksaLayersNoWriterMakes);
    while (q.step()) listed.insert(q.int64(0));
  }
  auto sisa_of = [&](std::int64_t id_produk) -> std::int64_t {
    auto it =
        std::lower_bound(sisa.begin(), sisa.end(), std::pair{id_produk, std::numeric_limits<std::int64_t>::min()});
    return it == sisa.end() || it->first != id_produk ? 0 : it->second;
  };
  {
    auto q = db.query(kFifoPeriksaStock);
    while (q.step()) {
      if (sisa_of(q.int64(0)) != std::max<std::int64_t>(0, q.int64(1))) listed.insert(q.int64(0));
    }
  }
  std::vector<FifoTidakSinkronRow> rows;
  if (listed.empty()) return rows;
  auto q = db.query(kFifoPeriksaNames);
  while (q.step()) {
    if (!listed.contains(q.int64(0))) continue;
    std::int64_t sum = sisa_of(q.int64(0));
    std::int64_t stock = std::max<std::int64_t>(0, q.int64(3));
    rows.push_back({q.int64(0), q.text(1), q.text(2), q.int64(3), sum, saturating_sub(sum, stock)});
  }
  return rows;
}

void add_fifo_stored_rules(StoredRules& rules) {
  rules.rows.push_back({"stok_batch_fifo", "nilai_sisa", {"jumlah_sisa", "nilai_sisa"}, kFifoSpentLayerHoldsNoValue});
  // A layer is worth what its source priced it at: a purchase line its share
  // (below), any other source the buying price of the moment, which no file
  // keeps, so a whole number a piece; and what is left of it, its pieces at
  // that price.
  rules.rows.push_back({"stok_batch_fifo",
                        "nilai_awal",
                        {"id_pembelian_detail", "sumber", "tanggal_masuk", "jumlah_awal", "nilai_awal"},
                        kFifoLayerAtBuyingPrice});
  rules.rows.push_back({"stok_batch_fifo",
                        "nilai_sisa",
                        {"jumlah_awal", "jumlah_sisa", "nilai_awal", "nilai_sisa"},
                        kFifoLayerKeepsItsPrice});
  // A layer goes with its product and names the purchase line it came from
  // (none: an opening stock, a count or an adjustment), which takes its
  // layers along when it goes; its unit of measure and the account that
  // made it may be gone since.
  rules.links.push_back({"stok_batch_fifo", "id_produk", StoredLinkKind::Exists, "data_produk", "id_produk"});
  rules.links.push_back({"stok_batch_fifo", "id_pembelian_detail", StoredLinkKind::Exists, "pembelian_detail",
                         "id_pembelian_detail", "", "c.id_pembelian_detail IS NULL"});
  rules.links.push_back(kFifoLayerPricedByItsLine);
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
