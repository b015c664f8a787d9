// The void of a purchase: its goods leave the stock again, its layers go and
// the document stays, marked 'void'.

#include "db/transaksi.h"

#include <fmt/format.h>

#include <algorithm>

#include "db/audit_log.h"
#include "db/fifo.h"
#include "db/kredit.h"
#include "db/mutasi.h"
#include "db/pembelian.h"
#include "db/pembelian/purchase_internal.h"
#include "db/stock_level.h"
#include "db/store/money.h"
#include "db/text_rules.h"
#include "db/user.h"

namespace orven::db {
namespace {

constexpr std::string_view kTransaksiVoidPembelianMarkVoid =
    "UPDATE pembelian SET status = 'void', voided_at = datetime('now','localtime'), void_reason = ?2, "
    "voided_by = ?3, updated_at = datetime('now','localtime') WHERE id_pembelian = ?1";

// Works in two passes: the checks down to the stock test only read, then the writes follow. Later
// steps can still fail after some lines are written, so this must run inside the transaction
// void_purchase opens.
Status take_purchase_back(Db& db, std::int64_t actor_id, std::int64_t id_pembelian, const std::string& alasan) {
  ORVEN_TRY(purchase::PurchaseHead head, purchase::read_purchase_head(db, id_pembelian));
  // Without this a second void would take the same goods out of the stock twice.
  if (head.status == "void") return fail("Pembelian ini sudah di-void");
  ORVEN_CHECK(ensure_no_active_payments(db, kJenisHutang, std::to_string(id_pembelian)));

  std::vector<purchase::StoredLine> lines = purchase::read_stored_lines(db, id_pembelian);
  // The test needs the total per product, not single lines: with 10 in stock, lines of 6 and 5
  // each fit alone, but together they end at -1 and are refused.
  auto need = purchase::quantity_per_product(lines);
  // Unlike the edit, any product that would end below zero refuses: its goods
  // from this purchase were sold.
  for (const auto& [id_produk, qty] : need) {
    auto product = purchase::read_product_stock(db, id_produk);
    if (!product) continue;
    // Ending at exactly 0 is allowed.
    std::int64_t after = saturating_add(product->stok_dasar, -qty);
    if (after < 0) {
      return fail(fmt::format("Stok {} akan menjadi {} (barang dari pembelian ini sudah terjual). Void dibatalkan.",
                              product->nama_produk, after));
    }
  }

  // Goes line by line rather than by the totals, so each movement row keeps its line's own unit.
  for (const purchase::StoredLine& l : lines) {
    ORVEN_CHECK(purchase::with_db_context(fmt::format("Gagal kurangi stok produk {}", l.id_produk),
                                          [&] { add_base_stock(db, l.id_produk, -l.qty); }));
    insert_movement(db, MovementKind::Keluar, {l.id_produk, l.id_satuan, l.qty, "void_pembelian", head.no_faktur});
  }
  // The balancing below compares layers with stock, so it has to wait until the stock is lowered
  // and this purchase's layers are undone. Products of the lines missing from the returned list
  // are added to it first.
  std::vector<std::int64_t> resync = undo_purchase_batches(db, id_pembelian);
  for (const purchase::StoredLine& l : lines) purchase::add_once(resync, l.id_produk);
  for (std::int64_t id : resync) ORVEN_CHECK(sync_product_batches(db, id, kSumberPenyesuaian));

  db.query(kTransaksiVoidPembelianMarkVoid).bind_all(id_pembelian, alasan, actor_id).run();
  write_audit_log(db, actor_id, "pembelian.void", "pembelian", id_pembelian,
                  Json{{"no_faktur", head.no_faktur}, {"alasan", alasan}});
  return ok();
}

}  // namespace

Result<std::vector<std::string>> void_purchase(Db& db, std::int64_t actor_id, std::int64_t id_pembelian,
                                               std::string_view alasan) {
  ORVEN_CHECK(require_admin(db, actor_id));
  ORVEN_TRY(std::string reason, require_text(alasan, "Alasan void", 200));
  return db_errors_as_failure([&]() -> Result<std::vector<std::string>> {
    // Immediate mode takes SQLite's write lock at the start, so no other connection can change the
    // status, payments or stock between the checks and the writes.
    Transaction txn(db, Transaction::Mode::Immediate);
    ORVEN_CHECK(take_purchase_back(db, actor_id, id_pembelian, reason));
    txn.commit();
    return std::vector<std::string>{};
  });
}

}  // namespace orven::db
