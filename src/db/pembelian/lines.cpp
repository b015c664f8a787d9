// What a purchase's lines do to the rest of the shop, in four passes whose
// order matters: the layers of pass 4 are sized against the stock pass 3 raised.

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include "db/fifo.h"
#include "db/mutasi.h"
#include "db/pembelian.h"
#include "db/pembelian/purchase_internal.h"
#include "db/produk.h"
#include "db/stock_level.h"
#include "db/store/money.h"

namespace orven::db {
namespace {

using purchase::with_db_context;

constexpr std::string_view kPembelianLinesSelectUnits =
    "SELECT id, id_satuan, CAST(COALESCE(konversi, 1) AS INTEGER), CAST(COALESCE(harga_beli, 0) AS INTEGER) "
    "FROM data_produk_satuan WHERE id_produk = ?1";
constexpr std::string_view kPembelianLinesInsertAudit =
    "INSERT INTO audit_harga_beli (id_produk, id_satuan, harga_lama, harga_baru, sumber, no_referensi, user_id, "
    "created_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, datetime('now','localtime'), "
    "datetime('now','localtime'))";
constexpr std::string_view kUpdateUnitPrice =
    "UPDATE data_produk_satuan SET harga_beli = ?1, updated_at = datetime('now','localtime') WHERE id = ?2";
constexpr std::string_view kPembelianLinesInsertLine =
    "INSERT INTO pembelian_detail (id_pembelian, id_produk, nama_produk_copy, nama_satuan_copy, konversi_copy, "
    "harga_copy, harga_jual_copy, id_satuan, harga_beli, jumlah, subtotal, is_synced, created_at, updated_at) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, 0, datetime('now','localtime'), "
    "datetime('now','localtime'))";

std::int64_t at_least_one(std::int64_t konversi) { return konversi < 2 ? 1 : konversi; }

// The price of one base unit: the line's price over its conversion, halves
// away from zero (25,000 per 12 → 2,083).
std::int64_t base_price(std::int64_t harga_beli, std::int64_t konversi) {
  std::int64_t k = at_least_one(konversi);
  if (k == 1) return harga_beli;
  return static_cast<std::int64_t>(std::round(static_cast<double>(harga_beli) / static_cast<double>(k)));
}

// A unit's new buying price: its conversion times the base price. Where the
// rounding of the base price carries that past the product writer's bound,
// the line's own price scaled to the unit exactly (halves away from zero),
// which in the unit bought is the line's price itself. Nothing when even that
// passes the bound.
std::optional<std::int64_t> unit_price(const PurchaseLine& line, std::int64_t base, std::int64_t konversi) {
  const std::int64_t k = at_least_one(konversi);
  WideInt price = WideInt{k} * base;
  if (price > kMaxHarga) {
    const std::int64_t bought = at_least_one(line.konversi);
    price = (WideInt{k} * line.harga_beli * 2 + bought) / (WideInt{bought} * 2);
  }
  if (price > kMaxHarga) return std::nullopt;
  return static_cast<std::int64_t>(price);
}

struct UnitRow {
  std::int64_t id = 0;
  std::int64_t id_satuan = 0;
  std::int64_t konversi = 1;
  std::int64_t harga_beli = 0;
};

// Pass 1 for one product: every unit priced from the line's base price. A
// unit price past the product writer's bound is refused as the line's price
// would be: the product could no longer be saved, nor its CSV read back.
Status propagate_buying_price(Db& db, const PurchaseLine& line, std::size_t n, std::string_view no_faktur,
                              std::optional<std::int64_t> actor, std::string_view sumber) {
  std::int64_t base = base_price(line.harga_beli, line.konversi);
  std::vector<UnitRow> units;
  {
    auto q = db.query(kPembelianLinesSelectUnits);
    q.bind_all(line.id_produk);
    while (q.step()) units.push_back({q.int64(0), q.int64(1), q.int64(2), q.int64(3)});
  }
  for (const UnitRow& unit : units) {
    std::optional<std::int64_t> new_price = unit_price(line, base, unit.konversi);
    if (!new_price) return fail(fmt::format("{}: harga beli tidak valid", purchase::line_prefix(n, line.nama_produk)));
    const std::int64_t price = *new_price;
    if (price == unit.harga_beli) continue;
    ORVEN_CHECK(with_db_context("Gagal catat audit harga", [&] {
      db.query(kPembelianLinesInsertAudit)
          .bind_all(line.id_produk, unit.id_satuan, unit.harga_beli, price, sumber, no_faktur, actor)
          .run();
    }));
    ORVEN_CHECK(with_db_context(fmt::format("Gagal update harga satuan {}", unit.id),
                                [&] { db.query(kUpdateUnitPrice).bind_all(price, unit.id).run(); }));
  }
  return ok();
}

struct WrittenLine {
  std::int64_t id_pembelian_detail = 0;
  const PurchaseLine* line = nullptr;
};

}  // namespace

Status write_purchase_lines(Db& db, std::int64_t id_pembelian, std::string_view no_faktur,
                            std::span<const PurchaseLine> lines, std::optional<std::int64_t> actor,
                            std::string_view sumber) {
  // Pass 1: the first line of a product decides its buying prices.
  std::vector<std::int64_t> priced;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const PurchaseLine& line = lines[i];
    if (std::find(priced.begin(), priced.end(), line.id_produk) != priced.end()) continue;
    priced.push_back(line.id_produk);
    ORVEN_CHECK(propagate_buying_price(db, line, i + 1, no_faktur, actor, sumber));
  }

  // Pass 2: the lines and one stock-in row each; the stock-in rows always say
  // "pembelian", also on an edit, so the edit finds them again.
  std::vector<WrittenLine> written;
  std::vector<std::pair<std::int64_t, std::int64_t>> bought;  // product → base quantity, first-seen order
  for (const PurchaseLine& line : lines) {
    db.query(kPembelianLinesInsertLine)
        .bind_all(id_pembelian, line.id_produk, line.nama_produk, line.nama_satuan, static_cast<double>(line.konversi),
                  static_cast<double>(line.harga_beli), line.harga_jual, line.id_satuan, line.harga_beli,
                  static_cast<std::int64_t>(line.qty), line.subtotal)
        .run();
    written.push_back({db.last_insert_id(), &line});
    insert_movement(db, MovementKind::Masuk, {line.id_produk, line.id_satuan, line.qty_dasar, "pembelian", no_faktur});
    auto it = std::find_if(bought.begin(), bought.end(), [&](const auto& b) { return b.first == line.id_produk; });
    if (it == bought.end()) it = bought.insert(bought.end(), {line.id_produk, 0});
    if (__builtin_add_overflow(it->second, line.qty_dasar, &it->second)) return fail(kPurchaseTooLarge);
  }

  // Pass 3: each product's stock rises once by what it received.
  for (const auto& [id_produk, qty] : bought) {
    std::int64_t stock = read_base_stock(db, id_produk).value_or(0);
    std::int64_t raised = 0;
    if (__builtin_add_overflow(stock, qty, &raised)) return fail(kPurchaseTooLarge);
    ORVEN_CHECK(with_db_context(fmt::format("Gagal update stok produk {}", id_produk),
                                [&] { add_base_stock(db, id_produk, qty); }));
  }

  // Pass 4: one layer per line, limited to the gap between stock and open layers.
  for (const WrittenLine& w : written) {
    ORVEN_CHECK(add_purchase_batch(db, w.id_pembelian_detail, w.line->id_produk, w.line->id_satuan, w.line->qty_dasar,
                                   w.line->subtotal));
  }
  return ok();
}

}  // namespace orven::db
