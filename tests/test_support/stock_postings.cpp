/*
 * Posts and reverses sales, purchases and returns, and books manual and opening stock, by writing
 * the document rows and calling the stock engine. Each posting keeps three things in step: the
 * base stock, the movement rows and the cost batches. The reversals read their quantities back
 * from the stored lines, not from the caller, and keep those lines, changing only the header's
 * status. Engine errors that are checked become exceptions, which leave earlier writes for the
 * caller to roll back.
 */
#include "test_support/stock_postings.h"

#include <algorithm>
#include <map>
#include <stdexcept>

#include "db/fifo.h"
#include "db/mutasi.h"
#include "db/stock_level.h"

namespace orven::test {
namespace {

using db::MovementKind;

void check(const Status& s) {
  if (!s) throw std::runtime_error(s.error());
}

void sync(db::Db& db, std::int64_t id_produk) { check(db::sync_product_batches(db, id_produk, "penyesuaian")); }

struct StoredLine {
  std::int64_t id_produk, id_satuan, q;
};

// The SELECT must yield product, unit and base quantity in that order and take one integer id as
// ?1. All rows are read first, so the statement is gone before the caller starts writing.
std::vector<StoredLine> stored_lines(db::Db& db, const char* sql, std::int64_t id) {
  std::vector<StoredLine> lines;
  auto q = db.query(sql);
  q.bind_all(id);
  while (q.step()) lines.push_back({q.int64(0), q.int64(1), q.int64(2)});
  return lines;
}

}  // namespace

std::vector<std::int64_t> post_sale(db::Db& db, const std::string& id_penjualan, const std::vector<SaleLine>& lines) {
  db.query("INSERT INTO penjualan (id_penjualan, total_item, total_harga, id_user) VALUES (?1, ?2, 0, 1)")
      .bind_all(id_penjualan, static_cast<std::int64_t>(lines.size()))
      .run();
  std::vector<std::int64_t> ids;
  for (const auto& line : lines) {
    db.query(
          "INSERT INTO penjualan_detail (id_penjualan, id_produk, id_satuan, harga_jual, jumlah, subtotal, "
          "konversi_copy, harga_beli_copy, is_bonus) VALUES (?1, ?2, ?3, 0, ?4, 0, ?5, ?6, ?7)")
        .bind_all(id_penjualan, line.id_produk, line.id_satuan, line.jumlah, line.konversi, line.harga_beli_copy,
                  line.is_bonus)
        .run();
    // Taken before a later insert can change it; the costing call needs the id of this very line.
    std::int64_t id = db.last_insert_id();
    ids.push_back(id);
    // Costing, stock and movements count base units: 2 of a unit with konversi 12 make 24.
    std::int64_t q = line.jumlah * line.konversi;
    auto cost = db::cost_sale_line(db, id, id_penjualan, line.id_produk, q);
    if (!cost) throw std::runtime_error(cost.error());
    db::add_base_stock(db, line.id_produk, -q);
    db::insert_movement(db, MovementKind::Keluar, {line.id_produk, line.id_satuan, q, "penjualan", id_penjualan});
  }
  return ids;
}

void void_sale(db::Db& db, const std::string& id_penjualan) {
  std::vector<StoredLine> lines;
  {
    // A NULL or zero konversi_copy counts as 1, so a jumlah of 3 gives back 3. The id is text,
    // which stored_lines does not take, and the block ends this read before the writes below.
    auto q = db.query(
        "SELECT id_produk, id_satuan, jumlah * MAX(COALESCE(konversi_copy, 1), 1) FROM penjualan_detail "
        "WHERE id_penjualan = ?1 ORDER BY id_penjualan_detail");
    q.bind_all(id_penjualan);
    while (q.step()) lines.push_back({q.int64(0), q.int64(1), q.int64(2)});
  }
  for (const auto& line : lines) {
    db::add_base_stock(db, line.id_produk, line.q);
    db::insert_movement(db, MovementKind::Masuk,
                        {line.id_produk, line.id_satuan, line.q, "void_penjualan", id_penjualan});
  }
  // Every line's stock is back and the batches are undone before the first sync, so no sync runs
  // on a half-voided sale. A product on two lines is synced twice.
  db::undo_sale_batches(db, id_penjualan);
  for (const auto& line : lines) sync(db, line.id_produk);
  db.query("UPDATE penjualan SET status = 'void' WHERE id_penjualan = ?1").bind_all(id_penjualan).run();
}

std::int64_t post_purchase(db::Db& db, const std::string& no_faktur, const std::vector<PurchaseLine>& lines) {
  db.query("INSERT INTO pembelian (id_supplier, total_item, total_harga, no_faktur) VALUES (1, ?1, 0, ?2)")
      .bind_all(static_cast<std::int64_t>(lines.size()), no_faktur)
      .run();
  std::int64_t id_pembelian = db.last_insert_id();
  std::vector<std::int64_t> line_ids;
  // Stock rises once per product, not once per line: lines of 2 x 12 and 5 x 1 of one product add
  // 29 in a single step.
  std::map<std::int64_t, std::int64_t> per_product;
  for (const auto& line : lines) {
    std::int64_t q = line.jumlah * line.konversi;
    db.query(
          "INSERT INTO pembelian_detail (id_pembelian, id_produk, konversi_copy, harga_copy, id_satuan, harga_beli, "
          "jumlah, subtotal) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)")
        .bind_all(id_pembelian, line.id_produk, static_cast<double>(line.konversi),
                  static_cast<double>(line.harga_beli), line.id_satuan, line.harga_beli, line.jumlah,
                  line.jumlah * line.harga_beli)
        .run();
    line_ids.push_back(db.last_insert_id());
    db::insert_movement(db, MovementKind::Masuk, {line.id_produk, line.id_satuan, q, "pembelian", no_faktur});
    per_product[line.id_produk] += q;
  }
  for (const auto& [id_produk, q] : per_product) db::add_base_stock(db, id_produk, q);
  // line_ids runs parallel to lines, so index i pairs each batch with its stored row. The batch
  // gets the line's whole value: 2 units of konversi 12 at 36000 are 24 base units for 72000.
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const auto& line = lines[i];
    check(db::add_purchase_batch(db, line_ids[i], line.id_produk, line.id_satuan, line.jumlah * line.konversi,
                                 line.jumlah * line.harga_beli));
  }
  return id_pembelian;
}

void void_purchase(db::Db& db, std::int64_t id_pembelian) {
  // konversi_copy is written as a double and CAST alone would cut the fraction: 3 x 0.333333 is
  // 0.999999, which ROUND turns into 1 instead of 0.
  auto lines =
      stored_lines(db,
                   "SELECT id_produk, id_satuan, CAST(ROUND(jumlah * COALESCE(konversi_copy, 1.0)) AS INTEGER) "
                   "FROM pembelian_detail WHERE id_pembelian = ?1 ORDER BY id_pembelian_detail",
                   id_pembelian);
  std::string no_faktur =
      db.query("SELECT no_faktur FROM pembelian WHERE id_pembelian = ?1").bind_all(id_pembelian).first_text().value();
  for (const auto& line : lines) {
    db::add_base_stock(db, line.id_produk, -line.q);
    db::insert_movement(db, MovementKind::Keluar,
                        {line.id_produk, line.id_satuan, line.q, "void_pembelian", no_faktur});
  }
  auto products = db::undo_purchase_batches(db, id_pembelian);
  // Adds the purchase's own products to those the undo names, skipping any already listed, so a
  // product bought on two lines is not added twice.
  for (const auto& line : lines) {
    if (std::find(products.begin(), products.end(), line.id_produk) == products.end())
      products.push_back(line.id_produk);
  }
  for (std::int64_t id_produk : products) sync(db, id_produk);
  db.query("UPDATE pembelian SET status = 'void' WHERE id_pembelian = ?1").bind_all(id_pembelian).run();
}

std::int64_t post_return(db::Db& db, const std::string& no_retur, const std::string& id_penjualan,
                         const std::vector<ReturnLine>& lines) {
  db.query("INSERT INTO retur_penjualan (no_retur, id_penjualan, id_user) VALUES (?1, ?2, 1)")
      .bind_all(no_retur, id_penjualan)
      .run();
  std::int64_t id_retur = db.last_insert_id();
  std::int64_t total = 0;
  for (const auto& line : lines) {
    std::int64_t q = line.jumlah * line.konversi;
    // Goes before the detail insert because that row stores the cost: the value the batches report
    // plus what unplaced_return_cost works out from the returned and placed quantities.
    auto placed = db::return_into_batches(db, id_retur, id_penjualan, line.id_produk, line.id_satuan, q);
    std::int64_t cost = placed.nilai + db::unplaced_return_cost(q, placed.jumlah, line.jumlah, line.harga_beli_copy);
    db.query(
          "INSERT INTO retur_penjualan_detail (id_retur, id_produk, id_satuan, jumlah, harga_jual, subtotal, "
          "konversi_copy, harga_beli_copy, hpp_fifo) VALUES (?1, ?2, ?3, ?4, 0, 0, ?5, ?6, ?7)")
        .bind_all(id_retur, line.id_produk, line.id_satuan, line.jumlah, line.konversi, line.harga_beli_copy, cost)
        .run();
    db::add_base_stock(db, line.id_produk, q);
    db::insert_movement(db, MovementKind::Masuk, {line.id_produk, line.id_satuan, q, "retur_penjualan", no_retur});
    sync(db, line.id_produk);
    total += cost;
  }
  // The header had to exist first to give id_retur, so its total can only be filled in once all
  // line costs are summed.
  db.query("UPDATE retur_penjualan SET total_hpp_fifo = ?1 WHERE id_retur = ?2").bind_all(total, id_retur).run();
  return id_retur;
}

void cancel_return(db::Db& db, std::int64_t id_retur) {
  auto lines = stored_lines(db,
                            "SELECT id_produk, id_satuan, jumlah * konversi_copy FROM retur_penjualan_detail "
                            "WHERE id_retur = ?1 ORDER BY id",
                            id_retur);
  std::string no_retur =
      db.query("SELECT no_retur FROM retur_penjualan WHERE id_retur = ?1").bind_all(id_retur).first_text().value();
  for (const auto& line : lines) {
    db::add_base_stock(db, line.id_produk, -line.q);
    db::insert_movement(db, MovementKind::Keluar, {line.id_produk, line.id_satuan, line.q, "batal_retur", no_retur});
  }
  // As in the voids, the batches are cancelled after the stock of all lines has moved and before
  // any product is synced.
  db::cancel_return_batches(db, id_retur);
  for (const auto& line : lines) sync(db, line.id_produk);
  db.query("UPDATE retur_penjualan SET status = 'batal' WHERE id_retur = ?1").bind_all(id_retur).run();
}

void adjust_stock(db::Db& db, std::int64_t id_produk, std::int64_t delta, const std::string& reason) {
  if (delta == 0) return;
  db::add_base_stock(db, id_produk, delta);
  // The kind carries the direction and the quantity stays positive: a delta of -5 becomes Keluar
  // with 5. No unit is named, since delta is already in base units.
  db::insert_movement(db, delta > 0 ? MovementKind::Masuk : MovementKind::Keluar,
                      {id_produk, std::nullopt, delta > 0 ? delta : -delta, "penyesuaian", reason});
  sync(db, id_produk);
}

void open_stock(db::Db& db, std::int64_t id_produk, std::int64_t qty) {
  db::add_base_stock(db, id_produk, qty);
  std::string kode =
      db.query("SELECT kode_produk FROM data_produk WHERE id_produk = ?1").bind_all(id_produk).first_text().value();
  db::insert_movement(db, MovementKind::Masuk, {id_produk, std::nullopt, qty, "stok_awal", kode});
  // Calls the engine directly because the sync helper would pass "penyesuaian" as the source.
  check(db::sync_product_batches(db, id_produk, "stok_awal"));
}

}  // namespace orven::test
