// The sale-line writer: one checking pass over the lines and the stock, then
// per line the line row, its FIFO cost, the lower stock and the stock-out row.

#include <fmt/format.h>

#include <algorithm>

#include "db/derived/sales_by_day.h"
#include "db/derived/sold_totals.h"
#include "db/fifo.h"
#include "db/mutasi.h"
#include "db/penjualan.h"
#include "db/produk.h"
#include "db/stock_level.h"
#include "db/store/money.h"
#include "db/stored_rules.h"
#include "db/transaksi.h"

namespace orven::db {
namespace {

constexpr std::string_view kSumberPenjualan = "penjualan";

// The unit with its product's stock, one read per line; the stock is only
// taken when it and the name read cleanly, else the stock check reads again.
constexpr std::string_view kTransaksiSaleItemsSelectUnit =
    "SELECT COALESCE(ps.konversi, 1), CAST(COALESCE(ps.harga_beli, 0) AS INTEGER), "
    "CASE WHEN typeof(p.stok_dasar) = 'integer' AND typeof(p.nama_produk) = 'text' THEN p.stok_dasar END "
    "FROM data_produk_satuan ps LEFT JOIN data_produk p ON p.id_produk = ps.id_produk "
    "WHERE ps.id_produk = ?1 AND ps.id_satuan = ?2 LIMIT 1";
constexpr std::string_view kTransaksiSaleItemsSelectStock =
    "SELECT nama_produk, stok_dasar FROM data_produk WHERE id_produk = ?1";
constexpr std::string_view kTransaksiSaleItemsInsertLine =
    "INSERT INTO penjualan_detail (id_penjualan, id_produk, id_satuan, harga_jual, jumlah, subtotal, konversi_copy, "
    "harga_beli_copy, hpp_estimasi, is_bonus, diskon, created_at, updated_at) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, datetime('now','localtime'), datetime('now','localtime'))";

struct PreparedLine {
  const CheckoutItem* item = nullptr;
  std::int64_t konversi = 1;
  std::int64_t qty_dasar = 0;
  std::int64_t harga_beli_copy = 0;
  std::int64_t hpp_estimasi = 0;
  std::optional<std::int64_t> stok;  // the product's stock when read with the unit
  std::int64_t diskon = 0;           // a stored line's own discount, kept as it was
};

// A product's summed base quantity over all its lines, saturated: an absurd
// demand is then refused by the stock check rather than wrapped.
struct Demand {
  std::int64_t id_produk = 0;
  std::int64_t qty = 0;
  std::optional<std::int64_t> stok;
};

Result<PreparedLine> prepare_line(Db& db, const CheckoutItem& item, std::size_t n, const CostSnapshots& snapshots,
                                  StoredRowsReplaced& replaced) {
  auto refuse = [n](std::string_view problem) { return fail(fmt::format("Item #{}: {}", n, problem)); };
  if (!kSaleLineJumlah.holds(item.jumlah)) return refuse("jumlah tidak valid");
  if (kSaleLineHarga.below(item.harga_jual)) return refuse("harga tidak boleh negatif");
  if (kSaleLineHarga.above(item.harga_jual)) return refuse("harga tidak valid");
  // Below zero the subtotal is held by its product of price and quantity.
  if (kSaleLineSubtotal.above(item.subtotal)) return refuse("subtotal tidak valid");
  // A stored line the edit hands back as it was keeps its subtotal, a
  // discount an older file carried in it included; any other is priced anew.
  const std::optional<std::vector<std::int64_t>> kept = replaced.take(sale_line_values(item));
  const bool unchanged = kept.has_value();
  if (std::int64_t value = 0; !unchanged && __builtin_mul_overflow(item.harga_jual, item.jumlah, &value))
    return refuse("nilai terlalu besar");
  if (!stored_row_rule_kept(db, sale_line_subtotal_of_price(),
                            {{"harga_jual", item.harga_jual}, {"jumlah", item.jumlah}, {"subtotal", item.subtotal}},
                            unchanged))
    return refuse("subtotal tidak sesuai harga × jumlah");

  auto q = db.query(kTransaksiSaleItemsSelectUnit);
  q.bind_all(item.id_produk, item.id_satuan);
  if (!q.step()) return refuse("produk/satuan tidak ditemukan (mungkin sudah dihapus)");
  PreparedLine line;
  line.item = &item;
  if (kept && !kept->empty()) line.diskon = kept->front();
  line.konversi = std::max<std::int64_t>(q.int64(0), 1);
  line.harga_beli_copy = q.int64(1);
  line.stok = q.opt_int64(2);
  if (__builtin_mul_overflow(line.konversi, item.jumlah, &line.qty_dasar)) return refuse("nilai terlalu besar");
  if (!snapshots.empty()) {
    if (auto it = snapshots.find({item.id_produk, item.id_satuan}); it != snapshots.end()) {
      line.harga_beli_copy = it->second.harga_beli_copy;
      line.hpp_estimasi = it->second.hpp_estimasi;
    }
  }
  if (!stored_condition_holds(db, sale_line_cost_within_money().holds,
                              {{"harga_beli_copy", line.harga_beli_copy}, {"jumlah", item.jumlah}}))
    return refuse("harga beli tidak valid");
  return line;
}

void add_demand(std::vector<Demand>& demands, const PreparedLine& line) {
  const std::int64_t id_produk = line.item->id_produk, qty = line.qty_dasar;
  auto it = std::find_if(demands.begin(), demands.end(), [&](const Demand& d) { return d.id_produk == id_produk; });
  if (it == demands.end()) {
    demands.push_back({id_produk, qty, line.stok});
  } else {
    it->qty = saturating_add(it->qty, qty);
  }
}

Status check_stock(Db& db, const std::vector<Demand>& demands) {
  for (const Demand& d : demands) {
    if (d.stok && *d.stok >= d.qty) continue;
    auto q = db.query(kTransaksiSaleItemsSelectStock);
    q.bind_all(d.id_produk);
    if (!q.step()) return fail(fmt::format("Produk #{} tidak ditemukan", d.id_produk));
    std::string nama = q.text(0);
    std::int64_t stok = q.int64(1);
    if (stok < d.qty) {
      return fail(fmt::format("Stok {} tidak cukup: butuh {}, tersedia {} (satuan dasar)", nama, d.qty, stok));
    }
  }
  return ok();
}

Status write_line(Db& db, std::string_view id_penjualan, const PreparedLine& line) {
  const CheckoutItem& item = *line.item;
  db.query(kTransaksiSaleItemsInsertLine)
      .bind_all(id_penjualan, item.id_produk, item.id_satuan, item.harga_jual, item.jumlah, item.subtotal,
                line.konversi, line.harga_beli_copy, line.hpp_estimasi, item.is_bonus, line.diskon)
      .run();
  std::int64_t id_detail = db.last_insert_id();
  ORVEN_TRY(std::int64_t cost, cost_sale_line(db, id_detail, id_penjualan, item.id_produk, line.qty_dasar));
  (void)cost;  // stored on the line as hpp_fifo
  try {
    add_base_stock(db, item.id_produk, -line.qty_dasar);
  } catch (const DbError& e) {
    return fail(fmt::format("Gagal kurangi stok: {}", e.what()));
  }
  insert_movement(db, MovementKind::Keluar,
                  {item.id_produk, item.id_satuan, line.qty_dasar, kSumberPenjualan, id_penjualan});
  return ok();
}

}  // namespace

Status check_sale_day_totals(Db& db, std::string_view id_penjualan) {
  if (sales_by_day_bounded(db, id_penjualan) && !sales_by_day_within_bound(db, id_penjualan, DayTotals::All)) {
    return fail(std::string(kTotalHarianMelewatiBatas));
  }
  return ok();
}

std::vector<std::int64_t> sale_line_values(const CheckoutItem& item) {
  return {item.id_produk, item.id_satuan, item.harga_jual, item.jumlah, item.subtotal, item.is_bonus ? 1 : 0};
}

Result<std::vector<std::string>> insert_sale_items(Db& db, std::string_view id_penjualan,
                                                   std::span<const CheckoutItem> items, const CostSnapshots& snapshots,
                                                   StoredRowsReplaced replaced) {
  if (items.empty()) return fail("Keranjang kosong");
  if (items.size() > kMaxSaleLines) {
    return fail(fmt::format("Terlalu banyak item dalam satu transaksi (maksimal {})", kMaxSaleLines));
  }
  std::vector<PreparedLine> lines;
  lines.reserve(items.size());
  std::vector<Demand> demands;
  for (std::size_t i = 0; i < items.size(); ++i) {
    ORVEN_TRY(PreparedLine line, prepare_line(db, items[i], i + 1, snapshots, replaced));
    add_demand(demands, line);
    lines.push_back(line);
  }
  ORVEN_CHECK(check_stock(db, demands));
  const bool day_totals_kept = sales_by_day_bounded(db, id_penjualan);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    ORVEN_CHECK(write_line(db, id_penjualan, lines[i]));
    // Each line is bounded, their sum over a day is not: the line that carries
    // a kept day total past the bound is named, as a line past it would be.
    if (day_totals_kept && !sales_by_day_within_bound(db, id_penjualan, DayTotals::Lines)) {
      return fail(fmt::format("Item #{}: total harian melewati batas", i + 1));
    }
  }
  add_sale_to_sold_totals(db, id_penjualan);
  return std::vector<std::string>{};
}

}  // namespace orven::db
