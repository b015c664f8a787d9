// Posting a sale: the checks in their order, the day's number, the header,
// then the lines and the points, all in one IMMEDIATE transaction.

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "db/codec/unicode_text.h"
#include "db/kredit.h"
#include "db/store/money.h"
#include "db/transaksi.h"
#include "db/user.h"

namespace orven::db {
namespace {

// The twelve placeholders are bound by position in post_sale, so a new column must keep both lists
// in step. Status and is_synced are fixed here: a sale is stored as finished and not yet synced.
// point_didapat is left out because award_sale_points writes it after the lines are in.
constexpr std::string_view kTransaksiCheckoutInsertHeader =
    "INSERT INTO penjualan (id_penjualan, id_member, total_item, total_harga, diskon, bayar, diterima, id_user, "
    "point_digunakan, potongan_point, kredit, jatuh_tempo, status, is_synced, created_at, updated_at) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, 'selesai', 0, datetime('now','localtime'), "
    "datetime('now','localtime'))";

// The due date the header stores: the checked date of a credit sale, none for cash.
Result<std::optional<std::string>> check_payment(Db& db, const CheckoutInput& in, const SaleAmounts& a) {
  // A due date sent along with a cash sale is ignored, not refused, and the header stores none.
  if (!in.kredit) {
    if (!amounts_paid_as_kind(db, a, false)) return fail(std::string(kPembayaranKurang));
    return std::optional<std::string>();
  }
  if (!in.id_member) return fail("Penjualan kredit wajib memilih member");
  if (!amounts_paid_as_kind(db, a, true))
    return fail("Uang muka harus kurang dari total (gunakan pembayaran tunai bila lunas)");
  // The copy has to outlive this line: due is only a view into raw, and it is still read by
  // parse_date_ymd.
  const std::string raw = in.jatuh_tempo.value_or("");
  std::string_view due = trim_white_space(raw);
  // Testing after the trim makes a date of blanks count as missing, with the message for a missing
  // date instead of the one for a bad date.
  if (due.empty()) return fail("Jatuh tempo wajib diisi untuk penjualan kredit");
  ORVEN_TRY(std::string date, parse_date_ymd(due, "Jatuh tempo"));
  return std::optional<std::string>(std::move(date));
}

// Steps 5 onwards, inside the transaction that the caller holds.
Result<CheckoutResult> post_sale(Db& db, const CheckoutInput& in, const SaleAmounts& a,
                                 const std::optional<std::string>& jatuh_tempo) {
  if (!is_active_user(db, in.actor_id)) return fail(std::string(kSessionLoginTidakValid));
  if (in.id_member && !member_exists(db, *in.id_member)) {
    return fail(std::string(kMemberTidakDitemukan));
  }
  std::int64_t total_item = count_non_bonus(in.items);
  // Only the redemption rules are tested here, before a number is taken or a row written. The
  // balance itself is tested later in redeem_sale_points; a failure there also returns before the
  // commit in checkout.
  ORVEN_CHECK(check_point_redemption(db, in.point_digunakan, in.potongan_point, in.id_member.has_value()));

  CheckoutResult result;
  // Taken while the write lock is held, so no other connection can post a sale between choosing
  // the number and inserting the header that uses it.
  ORVEN_TRY(result.id_penjualan, next_sale_id(db));
  db.query(kTransaksiCheckoutInsertHeader)
      .bind_all(result.id_penjualan, in.id_member, total_item, a.total, a.diskon, a.bayar, a.diterima, in.actor_id,
                in.point_digunakan, in.potongan_point, in.kredit, jatuh_tempo)
      .run();
  // A new sale has no earlier lines, so the cost snapshots and the replaced rows are empty. The
  // edit calls the same writer with both filled from the stored lines.
  ORVEN_TRY(result.warnings,
            insert_sale_items(db, result.id_penjualan, in.items, CostSnapshots{}, StoredRowsReplaced{}));
  ORVEN_CHECK(check_sale_day_totals(db, result.id_penjualan));

  if (in.id_member) {
    // Redeeming comes before awarding, so the balance tested does not yet hold the points this
    // sale is about to earn.
    if (in.point_digunakan > 0) {
      ORVEN_CHECK(redeem_sale_points(db, result.id_penjualan, *in.id_member, in.point_digunakan));
    }
    // The earning base is the sum of the line subtotals, not a.total, so a point deduction does
    // not lower it. Only the header's diskon marks the sale as discounted for the award.
    ORVEN_TRY(std::int64_t base, sum_non_bonus_subtotals(in.items));
    ORVEN_TRY(result.point_didapat, award_sale_points(db, result.id_penjualan, *in.id_member, base, a.diskon > 0));
  }
  return result;
}

}  // namespace

bool member_exists(Db& db, std::int64_t id_member) {
  return stored_link_names_record(db, kSaleMember, {{"id_member", id_member}});
}

// The first amount that fails ends the conversion, and its label tells the user which one it was.
Result<SaleAmounts> convert_sale_amounts(double total_harga, double diskon, double bayar, double diterima) {
  SaleAmounts a;
  ORVEN_TRY(a.total, rupiah_from_amount(total_harga, kSaleTotalHarga, "Total"));
  ORVEN_TRY(a.diskon, rupiah_from_amount(diskon, kSaleDiskon, "Diskon"));
  ORVEN_TRY(a.bayar, rupiah_from_amount(bayar, kSaleBayar, "Bayar"));
  ORVEN_TRY(a.diterima, rupiah_from_amount(diterima, kSaleDiterima, "Uang diterima"));
  return a;
}

// Counts lines, not quantities: three lines of which one is a bonus give 2, whatever their jumlah.
std::int64_t count_non_bonus(std::span<const CheckoutItem> items) {
  return std::count_if(items.begin(), items.end(), [](const CheckoutItem& i) { return !i.is_bonus; });
}

Result<std::int64_t> rupiah_from_amount(double amount, const StoredBound& bound, std::string_view label) {
  // NaN and infinity must go before the cast below, which is undefined for them. The low bound is
  // tested before rounding: with a low of 0, an amount of -0.3 is refused although it would round
  // to zero.
  if (!std::isfinite(amount) || amount < static_cast<double>(bound.low))
    return fail(fmt::format("{} tidak valid", label));
  double rounded = std::round(amount);  // halves away from zero
  // Every whole number up to kMaxRupiah is a double, so the comparison is exact.
  if (!bound.holds_number(rounded)) return fail(fmt::format("{} tidak valid", label));
  return static_cast<std::int64_t>(rounded);
}

// Looks at the total, the amount paid and the kind only; diskon and diterima play no part in the
// answer.
bool amounts_paid_as_kind(Db& db, const SaleAmounts& a, bool kredit) {
  return stored_condition_holds(db, sale_paid_as_its_kind().holds,
                                {{"total_harga", a.total}, {"bayar", a.bayar}, {"kredit", std::int64_t{kredit}}});
}

// Bonus lines are summed too, unlike in sum_non_bonus_subtotals, so a bonus line's subtotal counts
// towards what the sale must ask. An empty list sums to 0. The match is exact: a difference of one
// rupiah refuses the sale.
Status check_sale_total(Db& db, std::span<const CheckoutItem> items, std::int64_t total, std::int64_t potongan_point) {
  std::int64_t sum = 0;
  for (const CheckoutItem& item : items) {
    if (__builtin_add_overflow(sum, item.subtotal, &sum)) return fail(std::string(kNilaiTransaksiTerlaluBesar));
  }
  // What the lines ask, by the text every stored sale is held to.
  std::int64_t asked = stored_row_figure_value(db, sale_total_of_lines(), kSaleTotalAskedSql,
                                               {{"potongan_point", potongan_point}, {"lines", sum}});
  if (total != asked) return fail(fmt::format("Total Rp {} tidak sesuai dengan rincian item Rp {}", total, asked));
  return ok();
}

Result<std::string> next_sale_id(Db& db) { return next_day_number(db, kSaleNumbers); }

// Amounts, payment, point ranges and total are settled before the transaction opens, so a sale
// refused for one of these never waits for the write lock. A failure inside post_sale returns
// before commit is reached.
Result<CheckoutResult> checkout(Db& db, const CheckoutInput& in) {
  ORVEN_TRY(SaleAmounts amounts, convert_sale_amounts(in.total_harga, in.diskon, in.bayar, in.diterima));
  return db_errors_as_failure([&]() -> Result<CheckoutResult> {
    ORVEN_TRY(std::optional<std::string> jatuh_tempo, check_payment(db, in, amounts));
    if (!kSalePointDigunakan.holds(in.point_digunakan) || !kSalePotonganPoint.holds(in.potongan_point))
      return fail("Pemakaian point tidak valid");
    ORVEN_CHECK(check_sale_total(db, in.items, amounts.total, in.potongan_point));
    // The write lock comes before the cashier and member reads, so neither can
    // change between its check and the posting.
    Transaction txn(db, Transaction::Mode::Immediate);
    ORVEN_TRY(CheckoutResult result, post_sale(db, in, amounts, jatuh_tempo));
    txn.commit();
    return result;
  });
}

}  // namespace orven::db
