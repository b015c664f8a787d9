// The edit of a finished cash sale: the old lines are taken back whole, the
// new ones posted through the sale-line writer with the old cost snapshots,
// and the points follow the new lines and member.

#include <fmt/format.h>

#include "db/audit_log.h"
#include "db/derived/sold_totals.h"
#include "db/transaksi.h"
#include "db/user.h"

namespace orven::db {
namespace {

// Missing point figures read as 0, which the checks below treat as a sale that used no points.
constexpr std::string_view kTransaksiEditPenjualanSelectSale =
    "SELECT status, id_member, COALESCE(point_digunakan, 0), COALESCE(potongan_point, 0) FROM penjualan "
    "WHERE id_penjualan = ?1";
constexpr std::string_view kSelectKredit = "SELECT kredit FROM penjualan WHERE id_penjualan = ?1";
// Lines stored without a purchase price copy are left out, so the sale-line writer gets no
// snapshot for them.
constexpr std::string_view kSelectSnapshots =
    "SELECT id_produk, id_satuan, harga_beli_copy, hpp_estimasi FROM penjualan_detail "
    "WHERE id_penjualan = ?1 AND harga_beli_copy IS NOT NULL";
// The first six columns follow the field order of CheckoutItem and the seventh is the line's own
// discount. load_sale_lines_replaced reads them by position, so the order must not change alone.
constexpr std::string_view kSelectSaleLinesReplaced =
    "SELECT id_produk, id_satuan, harga_jual, jumlah, subtotal, is_bonus = 1, COALESCE(diskon, 0) "
    "FROM penjualan_detail WHERE id_penjualan = ?1";
constexpr std::string_view kDeleteStockOut = "DELETE FROM stok_keluar WHERE sumber = 'penjualan' AND no_referensi = ?1";
constexpr std::string_view kTransaksiEditPenjualanDeleteLines = "DELETE FROM penjualan_detail WHERE id_penjualan = ?1";
// The point redemption, the status and the creation time are left untouched. is_synced goes back
// to 0 because the row differs from what may have been synced before.
constexpr std::string_view kTransaksiEditPenjualanUpdateHeader =
    "UPDATE penjualan SET total_item = ?2, total_harga = ?3, diskon = ?4, bayar = ?5, diterima = ?6, "
    "id_member = ?7, is_synced = 0, updated_at = datetime('now','localtime') WHERE id_penjualan = ?1";

struct StoredSale {
  std::optional<std::int64_t> id_member;
  std::int64_t point_digunakan = 0;
  std::int64_t potongan_point = 0;
};

// The sale as stored, refused when it cannot be edited.
Result<StoredSale> editable_sale(Db& db, const UpdatePenjualanInput& in) {
  StoredSale sale;
  {
    auto q = db.query(kTransaksiEditPenjualanSelectSale);
    q.bind_all(in.id_penjualan);
    if (!q.step()) return fail(fmt::format("Transaksi {} tidak ditemukan", in.id_penjualan));
    if (q.opt_text(0) == "void") return fail("Transaksi yang sudah di-void tidak dapat diedit");
    sale = StoredSale{q.opt_int64(1), q.int64(2), q.int64(3)};
  }
  if (db.query(kSelectKredit).bind_all(in.id_penjualan).first_int64() == 1) {
    return fail("Transaksi kredit tidak dapat diedit. Void lalu buat ulang transaksinya.");
  }
  ORVEN_CHECK(ensure_no_active_return(db, in.id_penjualan));
  // Comparing the optionals makes removing the member a change too: stored member 7 against none
  // is refused once points were used. The spent points were booked to the stored member and the
  // edit does not move them.
  if (sale.point_digunakan > 0 && sale.id_member != in.id_member) {
    return fail("Member tidak dapat diubah karena transaksi ini memakai point");
  }
  return sale;
}

// The old member loses the earned points when the member goes or
// changes; the new member's points follow the new lines.
Result<std::int64_t> correct_points(Db& db, const UpdatePenjualanInput& in, const StoredSale& sale,
                                    const SaleAmounts& a) {
  // Revoking must come first, because it sets the sale's stored point figure to 0. If the old
  // member earned 12 and the new lines give 15, the new member then gets 15; with the 12 still
  // stored, only the difference of 3 would be booked.
  if (sale.id_member && sale.id_member != in.id_member) {
    ORVEN_CHECK(revoke_sale_points(db, in.id_penjualan, *sale.id_member));
  }
  // Without a member nothing is earned; an old member's points were already revoked above.
  if (!in.id_member) return std::int64_t{0};
  ORVEN_TRY(std::int64_t base, sum_non_bonus_subtotals(in.items));
  return recompute_sale_points(db, in.id_penjualan, *in.id_member, base, a.diskon > 0);
}

// The sale's lines as stored, compared as the sale-line writer compares a line
// handed back (sale_line_values), so a line the edit leaves as it was keeps
// its subtotal and its own discount.
StoredRowsReplaced load_sale_lines_replaced(Db& db, std::string_view id_penjualan) {
  StoredRowsReplaced replaced;
  auto q = db.query(kSelectSaleLinesReplaced);
  q.bind_all(id_penjualan);
  while (q.step()) {
    replaced.add(
        sale_line_values(CheckoutItem{q.int64(0), q.int64(1), q.int64(2), q.int64(3), q.int64(4), q.int64(5) != 0}),
        {q.int64(6)});
  }
  return replaced;
}

Result<UpdatePenjualanResult> rewrite_sale(Db& db, const UpdatePenjualanInput& in, const SaleAmounts& a) {
  // Everything that depends on the old lines runs before they are deleted: the stock take-back,
  // the cost snapshots, the replaced rows and the sold totals. The later inserts reuse the same
  // sale number, so a read moved below the delete would find no lines or the new ones.
  ORVEN_TRY(StoredSale sale, editable_sale(db, in));
  // The deduction comes from the stored sale, since the edit input has none, so the new total must
  // still agree with the points spent at checkout.
  ORVEN_CHECK(check_sale_total(db, in.items, a.total, sale.potongan_point));
  ORVEN_CHECK(take_back_sale_stock(db, in.id_penjualan, false));
  db.query(kDeleteStockOut).bind_all(in.id_penjualan).run();
  CostSnapshots snapshots = load_sale_cost_snapshots(db, in.id_penjualan);
  StoredRowsReplaced replaced = load_sale_lines_replaced(db, in.id_penjualan);
  take_sale_from_sold_totals(db, in.id_penjualan);
  db.query(kTransaksiEditPenjualanDeleteLines).bind_all(in.id_penjualan).run();

  UpdatePenjualanResult result;
  ORVEN_TRY(result.warnings, insert_sale_items(db, in.id_penjualan, in.items, snapshots, std::move(replaced)));
  db.query(kTransaksiEditPenjualanUpdateHeader)
      .bind_all(in.id_penjualan, count_non_bonus(in.items), a.total, a.diskon, a.bayar, a.diterima, in.id_member)
      .run();
  // Runs once the new lines and the new header are both in place, so that it sees the sale in its
  // final form.
  ORVEN_CHECK(check_sale_day_totals(db, in.id_penjualan));
  ORVEN_TRY(result.point_didapat, correct_points(db, in, sale, a));
  // Written before the commit, so the entry belongs to the same transaction as the edit. The sale
  // number is text and therefore goes into the JSON detail.
  write_audit_log(db, in.actor_id, "penjualan.update", "penjualan", 0,
                  Json{{"id_penjualan", in.id_penjualan},
                       {"items", static_cast<std::int64_t>(in.items.size())},
                       {"total", a.total}});
  return result;
}

}  // namespace

// Keyed by product and unit: several stored lines of the same pair share one entry, and the row
// read last fills it.
CostSnapshots load_sale_cost_snapshots(Db& db, std::string_view id_penjualan) {
  CostSnapshots snapshots;
  auto q = db.query(kSelectSnapshots);
  q.bind_all(id_penjualan);
  while (q.step()) snapshots[{q.int64(0), q.int64(1)}] = CostSnapshot{q.int64(2), q.int64(3)};
  return snapshots;
}

// The admin check and the conversion of the amounts come first, so neither an actor without the
// right nor a bad amount gets as far as the transaction. A failure in rewrite_sale returns before
// the commit, so the old lines are not replaced by half an edit.
Result<UpdatePenjualanResult> update_sale(Db& db, const UpdatePenjualanInput& in) {
  ORVEN_CHECK(require_admin(db, in.actor_id));
  ORVEN_TRY(SaleAmounts a, convert_sale_amounts(in.total_harga, in.diskon, in.bayar, in.diterima));
  return db_errors_as_failure([&]() -> Result<UpdatePenjualanResult> {
    // Every edited sale is a cash sale, paid in full.
    if (!amounts_paid_as_kind(db, a, false)) return fail(std::string(kPembayaranKurang));
    if (in.id_member && !member_exists(db, *in.id_member)) return fail(std::string(kMemberTidakDitemukan));
    Transaction txn(db, Transaction::Mode::Immediate);
    ORVEN_TRY(UpdatePenjualanResult result, rewrite_sale(db, in, a));
    txn.commit();
    return result;
  });
}

Json to_json(const UpdatePenjualanResult& r) {
  return Json{{"point_didapat", r.point_didapat}, {"warnings", r.warnings}};
}

}  // namespace orven::db
