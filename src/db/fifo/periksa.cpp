// Reading the state of the layers for the maintenance screens.

#include <set>

#include "db/fifo.h"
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

// A product's layers with a quantity or value below zero, spent with a value
// left, or worth other than their source priced them, are each a layer no
// writer makes.
const std::string kFifoPeriksaConsistency = fmt::format(
    "SELECT dp.id_produk, dp.kode_produk, dp.nama_produk, COALESCE(dp.stok_dasar, 0), "
    "(SELECT {} FROM stok_batch_fifo b WHERE b.id_produk = dp.id_produk), "
    "COALESCE((SELECT COUNT(*) FROM stok_batch_fifo c WHERE c.id_produk = dp.id_produk "
    "AND (c.jumlah_sisa < 0 OR c.nilai_sisa < 0 OR NOT ({}) OR (NOT COALESCE(({}), 0) AND {}) "
    "OR NOT COALESCE(({}), 0) "
    "OR ({} AND NOT EXISTS (SELECT 1 FROM main.pembelian_detail p WHERE {})))), 0) "
    "FROM data_produk dp ORDER BY dp.nama_produk",
    saturated_sum_sql("b.jumlah_sisa"), kFifoSpentLayerHoldsNoValue, kFifoLayerAtBuyingPrice, kFifoPricedByThePiece,
    kFifoLayerKeepsItsPrice, stored_link_applies_sql(kFifoLayerPricedByItsLine, "main"),
    stored_link_sql(kFifoLayerPricedByItsLine.names, "main"));
// While a sale line keeps the slices it was costed from (a rebuild leaves
// none, and the costs it writes are then the history's own), its cost is
// what they took, they are of its product, and its stock-out of those pieces
// names its sale, as the sale's writer records them; a return line put back
// into layers has its stock-in of its pieces and the buying price its sale's
// regular lines of that product and unit carry, as the return's writer
// copies it; a purchase layer's line is priced at its buying price times its
// quantity, as the purchase's writer prices a line it takes (a line stored
// apart from its price is the online edition's, whose import rebuilds). The
// rebuild prices from those records, so a cost they do not hold is one the
// rebuild would change: the check lists its product, and the page names the
// rebuild.
// Each sale line and return line is matched to its movement as the rebuild
// matches them: the n-th taking-part movement of a document's product and
// unit, in time order (a bare date at midnight, ties by id), to its n-th line.
// Each sale line and return line is matched to its movement as the rebuild
// matches them: the n-th taking-part movement of a document's product and
// unit, in time order (a bare date at midnight, ties by id), to its n-th line.
// Both sides are numbered in one pass each and paired by grouping on that
// key, so the check sorts the history once, as the rebuild does.
const std::string kFifoCostsOffTheirRecords = fmt::format(
    R"sql(
WITH moved AS (
  SELECT kind, ref, id_produk, unit, qty,
         ROW_NUMBER() OVER (PARTITION BY kind, ref, id_produk, unit
                            ORDER BY CASE WHEN length(CAST(t AS BLOB)) > 10 THEN t ELSE t || ' 00:00:00' END, id) AS nth
  FROM (
    SELECT 0 AS kind, id, id_produk, COALESCE(id_satuan, 1) AS unit, qty, COALESCE(no_referensi, '') AS ref,
           COALESCE(tanggal, '') AS t
    FROM main.stok_masuk
    WHERE sumber = 'retur_penjualan' AND qty >= 1
      AND COALESCE(no_referensi, '') IN (SELECT COALESCE(r.no_retur, '') FROM main.retur_penjualan r
                                         WHERE r.status = 'selesai')
    UNION ALL
    SELECT 1, id, id_produk, COALESCE(id_satuan, 1), qty, COALESCE(no_referensi, ''), COALESCE(tanggal, '')
    FROM main.stok_keluar
    WHERE sumber = 'penjualan' AND qty >= 1
      AND COALESCE(no_referensi, '') IN (SELECT id_penjualan FROM main.stok_batch_keluar)
      AND COALESCE(no_referensi, '') NOT IN (SELECT COALESCE(id_penjualan, '') FROM main.penjualan
                                             WHERE status = 'void')
  )
),
sold AS (
  SELECT id_penjualan_detail AS line, id_penjualan AS ref, id_produk, id_satuan AS unit, hpp_fifo,
         ROW_NUMBER() OVER (PARTITION BY id_penjualan, id_produk, id_satuan ORDER BY id_penjualan_detail) AS nth
  FROM main.penjualan_detail
  WHERE id_penjualan IN (SELECT id_penjualan FROM main.stok_batch_keluar)
),
sale_sides AS (
  SELECT l.ref, l.id_produk, l.unit, l.nth,
         (SELECT {sum_jumlah} FROM main.stok_batch_keluar k WHERE k.id_penjualan_detail = l.line) AS pieces,
         NULL AS qty,
         l.hpp_fifo IS NOT (SELECT {sum_nilai} FROM main.stok_batch_keluar k WHERE k.id_penjualan_detail = l.line)
         OR EXISTS (SELECT 1 FROM main.stok_batch_keluar k
                    WHERE k.id_penjualan_detail = l.line AND k.id_produk IS NOT l.id_produk) AS off
  FROM sold l
  WHERE EXISTS (SELECT 1 FROM main.stok_batch_keluar k WHERE k.id_penjualan_detail = l.line)
  UNION ALL
  SELECT ref, id_produk, unit, nth, NULL, qty, 0 FROM moved WHERE kind = 1
),
returned AS (
  SELECT d.id_retur, COALESCE(r.no_retur, '') AS ref, r.id_penjualan, d.id_produk, d.id_satuan AS unit,
         d.harga_beli_copy, {return_pieces} AS pieces,
         ROW_NUMBER() OVER (PARTITION BY COALESCE(r.no_retur, ''), d.id_produk, d.id_satuan ORDER BY d.id) AS nth
  FROM main.retur_penjualan_detail d JOIN main.retur_penjualan r ON r.id_retur = d.id_retur
  WHERE r.status = 'selesai'
),
return_sides AS (
  SELECT l.ref, l.id_produk, l.unit, l.nth, l.pieces, NULL AS qty,
         l.harga_beli_copy IS NOT (SELECT COALESCE(MAX(p.harga_beli_copy), 0) FROM main.penjualan_detail p
                                   WHERE p.id_penjualan = l.id_penjualan AND p.id_produk = l.id_produk
                                     AND p.id_satuan = l.unit AND p.is_bonus = 0) AS off
  FROM returned l
  WHERE EXISTS (SELECT 1 FROM main.stok_batch_retur b JOIN main.stok_batch_keluar k ON k.id = b.id_keluar
                WHERE b.id_retur = l.id_retur AND k.id_produk = l.id_produk)
  UNION ALL
  SELECT ref, id_produk, unit, nth, NULL, qty, 0 FROM moved WHERE kind = 0
)
SELECT id_produk FROM sale_sides GROUP BY ref, id_produk, unit, nth
HAVING COUNT(pieces) = 1 AND (MAX(off) OR MAX(pieces) IS NOT MAX(qty))
UNION
SELECT id_produk FROM return_sides GROUP BY ref, id_produk, unit, nth
HAVING COUNT(pieces) = 1 AND (MAX(off) OR MAX(pieces) IS NOT MAX(qty))
UNION
SELECT b.id_produk FROM main.stok_batch_fifo b
JOIN main.pembelian_detail p ON p.id_pembelian_detail = b.id_pembelian_detail
WHERE p.subtotal IS NOT {line_value}
)sql",
    fmt::arg("sum_nilai", saturated_sum_sql("k.hpp_subtotal")), fmt::arg("sum_jumlah", saturated_sum_sql("k.jumlah")),
    fmt::arg("return_pieces",
             saturated_product_sql("CASE WHEN d.konversi_copy >= 2 THEN d.konversi_copy ELSE 1 END", "d.jumlah")),
    fmt::arg("line_value", saturated_product_sql("p.harga_beli", "p.jumlah")));

constexpr std::string_view kFifoPeriksaOpenLayers =
    "SELECT tanggal_masuk, sumber, jumlah_awal, jumlah_sisa, nilai_sisa FROM stok_batch_fifo "
    "WHERE id_produk = ?1 AND jumlah_sisa > 0 ORDER BY tanggal_masuk ASC, id ASC";

}  // namespace

std::vector<FifoTidakSinkronRow> check_fifo_consistency(Db& db) {
  std::set<std::int64_t> costs_off;
  {
    auto q = db.query(kFifoCostsOffTheirRecords);
    while (q.step()) {
      if (!q.is_null(0)) costs_off.insert(q.int64(0));
    }
  }
  std::vector<FifoTidakSinkronRow> rows;
  auto q = db.query(kFifoPeriksaConsistency);
  while (q.step()) {
    std::int64_t stock = std::max<std::int64_t>(0, q.int64(3));
    std::int64_t sum = q.int64(4);
    if (sum == stock && q.int64(5) == 0 && !costs_off.contains(q.int64(0))) continue;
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
