// The edit of a purchase: what the old lines did to stock and layers is taken
// back and the new lines are posted as a new purchase posts them, in one
// immediate transaction, refused when goods of the purchase were sold since.

#include <fmt/format.h>

#include <algorithm>
#include <map>

#include "db/audit_log.h"
#include "db/fifo.h"
#include "db/kredit.h"
#include "db/pembelian.h"
#include "db/pembelian/purchase_internal.h"
#include "db/stock_level.h"
#include "db/user.h"

namespace orven::db {
namespace {

using purchase::add_once;

constexpr std::string_view kSelectPurchaseLinesReplaced =
    "SELECT id_produk, id_satuan, harga_beli, jumlah, subtotal FROM pembelian_detail WHERE id_pembelian = ?1";
constexpr std::string_view kPembelianEditDeleteLines = "DELETE FROM pembelian_detail WHERE id_pembelian = ?1";
// One stock-in row per old line (its product and base quantity, the oldest
// first), so a row of another document under the same number stays.
constexpr std::string_view kDeleteStockIn =
    "DELETE FROM stok_masuk WHERE id = (SELECT id FROM stok_masuk WHERE sumber = 'pembelian' AND no_referensi = ?1 "
    "AND id_produk = ?2 AND qty = ?3 ORDER BY id LIMIT 1)";
constexpr std::string_view kPembelianEditUpdateHeader =
    "UPDATE pembelian SET id_supplier = ?1, total_item = ?2, total_harga = ?3, no_faktur = ?4, diskon = ?5, "
    "bayar = ?6, is_synced = 0, updated_at = datetime('now','localtime') WHERE id_pembelian = ?7";

// The purchase's lines as stored, compared as the line check compares a line
// handed back (purchase_line_values), so a line the edit leaves as it was
// keeps its subtotal.
StoredRowsReplaced load_purchase_lines_replaced(Db& db, std::int64_t id_pembelian) {
  StoredRowsReplaced replaced;
  auto q = db.query(kSelectPurchaseLinesReplaced);
  q.bind_all(id_pembelian);
  while (q.step()) {
    PembelianDetailItem item;
    item.id_produk = q.int64(0);
    item.id_satuan = q.int64(1);
    item.harga_beli = q.int64(2);
    item.qty = q.int32(3);
    item.subtotal = q.int64(4);
    replaced.add(purchase_line_values(item));
  }
  return replaced;
}

// The body of the edit, inside its transaction; answers nothing or the refusal.
Status rewrite_purchase(Db& db, std::int64_t id_pembelian, std::int64_t actor, const std::string& no_faktur,
                        const PurchaseRequest& request) {
  ORVEN_TRY(purchase::PurchaseHead head, purchase::read_purchase_head(db, id_pembelian));
  if (head.status == "void") return fail("Pembelian yang sudah di-void tidak dapat diedit");
  ORVEN_CHECK(ensure_no_active_payments(db, kJenisHutang, std::to_string(id_pembelian)));
  ORVEN_CHECK(check_purchase_header(db, request.id_supplier, no_faktur, id_pembelian, request.diskon, request.bayar,
                                    request.items.size()));
  ORVEN_TRY(std::vector<PurchaseLine> lines,
            check_purchase_items(db, request.items, load_purchase_lines_replaced(db, id_pembelian)));
  ORVEN_TRY(std::int64_t total, sum_purchase_subtotals(lines));

  std::vector<purchase::StoredLine> old_lines = purchase::read_stored_lines(db, id_pembelian);
  auto old_per_product = purchase::quantity_per_product(old_lines);
  std::vector<std::int64_t> touched;
  for (const auto& [id_produk, qty] : old_per_product) touched.push_back(id_produk);
  for (const PurchaseLine& l : lines) add_once(touched, l.id_produk);
  std::map<std::int64_t, std::int64_t> stock_before;
  for (std::int64_t id : touched) {
    if (auto s = read_base_stock(db, id)) stock_before[id] = *s;
  }

  // The old goods leave the stock; their stock-in rows go below instead of a
  // stock-out row.
  for (const auto& [id_produk, qty] : old_per_product) {
    ORVEN_CHECK(purchase::with_db_context(fmt::format("Rollback stok gagal produk {}", id_produk),
                                          [&] { add_base_stock(db, id_produk, -qty); }));
  }
  std::vector<std::int64_t> resync = undo_purchase_batches(db, id_pembelian);
  for (const auto& [id_produk, qty] : old_per_product) add_once(resync, id_produk);
  for (std::int64_t id : resync) ORVEN_CHECK(sync_product_batches(db, id, kSumberPenyesuaian));
  db.query(kPembelianEditDeleteLines).bind_all(id_pembelian).run();
  for (const purchase::StoredLine& l : old_lines)
    db.query(kDeleteStockIn).bind_all(head.no_faktur, l.id_produk, l.qty).run();

  db.query(kPembelianEditUpdateHeader)
      .bind_all(request.id_supplier, static_cast<std::int64_t>(lines.size()), total, no_faktur, request.diskon,
                request.bayar, id_pembelian)
      .run();
  ORVEN_CHECK(store_purchase_due_date(db, id_pembelian, request.jatuh_tempo));
  ORVEN_CHECK(write_purchase_lines(db, id_pembelian, no_faktur, lines, actor, "pembelian_edit"));

  // Goods of the purchase that were sold since leave a stock below zero and
  // below where it stood: the edit would pretend they were never bought.
  for (std::int64_t id : touched) {
    auto before = stock_before.find(id);
    if (before == stock_before.end()) continue;
    auto now = purchase::read_product_stock(db, id);
    if (now && now->stok_dasar < 0 && now->stok_dasar < before->second) {
      return fail(fmt::format("Stok {} menjadi {} (sebagian barang sudah terjual). Perubahan dibatalkan.",
                              now->nama_produk, now->stok_dasar));
    }
  }

  write_audit_log(
      db, actor, "pembelian.update", "pembelian", id_pembelian,
      Json{{"no_faktur", no_faktur}, {"no_faktur_lama", head.no_faktur}, {"items", lines.size()}, {"total", total}});
  return ok();
}

}  // namespace

Result<std::vector<std::string>> update_purchase(Db& db, std::int64_t id_pembelian, std::optional<std::int64_t> actor,
                                                 const PurchaseRequest& request) {
  if (!actor) return fail("Sesi login tidak valid — silakan login ulang");
  ORVEN_CHECK(require_admin(db, *actor));
  ORVEN_TRY(std::string no_faktur, check_invoice_number(request.no_faktur));
  return db_errors_as_failure([&]() -> Result<std::vector<std::string>> {
    Transaction txn(db, Transaction::Mode::Immediate);
    ORVEN_CHECK(rewrite_purchase(db, id_pembelian, *actor, no_faktur, request));
    txn.commit();
    return std::vector<std::string>{};
  });
}

}  // namespace orven::db
