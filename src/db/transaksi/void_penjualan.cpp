// The void of a sale: refused under an active return or payment, else its
// stock, cost layers and points go back and the sale stays, marked 'void'.

#include <fmt/format.h>

#include "db/audit_log.h"
#include "db/derived/sales_by_day.h"
#include "db/derived/sold_totals.h"
#include "db/kredit.h"
#include "db/text_rules.h"
#include "db/transaksi.h"
#include "db/user.h"

namespace orven::db {
namespace {

constexpr std::string_view kTransaksiVoidPenjualanSelectSale =
    "SELECT status, id_member FROM penjualan WHERE id_penjualan = ?1";
constexpr std::string_view kTransaksiVoidPenjualanMarkVoid =
    "UPDATE penjualan SET status = 'void', voided_at = datetime('now','localtime'), void_reason = ?2, "
    "voided_by = ?3, updated_at = datetime('now','localtime') WHERE id_penjualan = ?1";

Status take_sale_back(Db& db, std::int64_t actor_id, std::string_view id_penjualan, const std::string& alasan) {
  std::optional<std::int64_t> id_member;
  {
    auto q = db.query(kTransaksiVoidPenjualanSelectSale);
    q.bind_all(id_penjualan);
    if (!q.step()) return fail(fmt::format("Transaksi {} tidak ditemukan", id_penjualan));
    if (q.opt_text(0) == "void") return fail("Transaksi ini sudah di-void");
    id_member = q.opt_int64(1);
  }
  ORVEN_CHECK(ensure_no_active_return(db, id_penjualan));
  ORVEN_CHECK(ensure_no_active_payments(db, kJenisPiutang, id_penjualan));
  ORVEN_CHECK(take_back_sale_stock(db, id_penjualan, true));
  if (id_member) ORVEN_CHECK(reverse_sale_points(db, id_penjualan, *id_member));
  take_sale_from_sold_totals(db, id_penjualan);
  db.query(kTransaksiVoidPenjualanMarkVoid).bind_all(id_penjualan, alasan, actor_id).run();
  // A void lowers every sales figure of its day and is never refused by the
  // day bound; a day whose voided sales pass it is held instead.
  hold_sales_day_past_bound(db, id_penjualan);
  // The sale id is text; it travels in the detail.
  write_audit_log(db, actor_id, "penjualan.void", "penjualan", 0,
                  Json{{"id_penjualan", id_penjualan}, {"alasan", alasan}});
  return ok();
}

}  // namespace

Status void_sale(Db& db, std::int64_t actor_id, std::string_view id_penjualan, std::string_view alasan) {
  ORVEN_CHECK(require_admin(db, actor_id));
  ORVEN_TRY(std::string reason, require_text(alasan, "Alasan void", 200));
  return db_errors_as_failure([&]() -> Status {
    Transaction txn(db, Transaction::Mode::Immediate);
    ORVEN_CHECK(take_sale_back(db, actor_id, id_penjualan, reason));
    txn.commit();
    return ok();
  });
}

}  // namespace orven::db
