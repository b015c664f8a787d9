#pragma once
// Sales and the voids of recorded documents: the checkout that posts a sale
// with its lines, stock, FIFO cost and points; the sale-line writer and the
// point bookings the sale edit and void reuse; and the void of a purchase,
// whose document stays, marked 'void' with time, reason and user, while its
// stock and cost effects are taken back.
//
// The postings answer a value or one message (a database failure as SQLite's
// text). The writers below them (insert_sale_items and the point bookings) run
// inside the caller's open transaction and never begin, commit or roll back.

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/command.h"
#include "base/json.h"
#include "base/result.h"
#include "db/penjualan.h"
#include "db/point.h"
#include "db/store/database.h"
#include "db/stored_rules.h"

namespace orven::db {

// ---- Records -------------------------------------------------------------------

// One cart line of a posting record.
struct CheckoutItem {
  std::int64_t id_produk = 0;
  std::int64_t id_satuan = 0;
  std::int64_t harga_jual = 0;
  std::int64_t jumlah = 0;
  std::int64_t subtotal = 0;
  bool is_bonus = false;
};

struct CheckoutInput {
  std::int64_t actor_id = 0;
  std::optional<std::int64_t> id_member;
  // The four amounts as the page computed them; whole rupiah after rupiah_from_amount.
  double total_harga = 0;
  double diskon = 0;
  double bayar = 0;
  double diterima = 0;
  bool kredit = false;
  std::optional<std::string> jatuh_tempo;
  std::int64_t point_digunakan = 0;  // absent or null read as 0
  std::int64_t potongan_point = 0;
  std::vector<CheckoutItem> items;
};

struct CheckoutResult {
  std::string id_penjualan;
  std::int64_t point_didapat = 0;
  std::vector<std::string> warnings;  // always empty
};
Json to_json(const CheckoutResult& r);

// Reads the `items` field of a posting record; a line that repeats a field is refused.
std::vector<CheckoutItem> read_checkout_items(const Field& items);

// ---- Checkout ------------------------------------------------------------------

inline constexpr std::string_view kSessionLoginTidakValid = "Sesi login tidak valid — silakan login ulang";
inline constexpr std::string_view kMemberTidakDitemukan = "Member tidak ditemukan (mungkin sudah dihapus)";
inline constexpr std::string_view kNilaiTransaksiTerlaluBesar = "Nilai transaksi terlalu besar";
inline constexpr std::string_view kPembayaranKurang = "Pembayaran kurang dari total";
inline constexpr std::string_view kTotalHarianMelewatiBatas = "Total harian melewati batas";

// Whether the member row exists. Throws DbError.
bool member_exists(Db& db, std::int64_t id_member);

// The converted amounts of a sale.
struct SaleAmounts {
  std::int64_t total = 0;
  std::int64_t diskon = 0;
  std::int64_t bayar = 0;
  std::int64_t diterima = 0;
};

// The four page amounts in whole rupiah, checked in the order total, discount,
// paid, received (labels "Total", "Diskon", "Bayar", "Uang diterima").
Result<SaleAmounts> convert_sale_amounts(double total_harga, double diskon, double bayar, double diterima);

// The number of lines that are not bonus lines.
std::int64_t count_non_bonus(std::span<const CheckoutItem> items);

// A page amount in whole rupiah, halves away from zero; "{label} tidak valid"
// when it is not finite, below the stored bound's low end (negative zero is
// zero) or, rounded, above its high end.
Result<std::int64_t> rupiah_from_amount(double amount, const StoredBound& bound, std::string_view label);

// Whether the amounts pay a sale as its kind asks (sale_paid_as_its_kind): a
// cash sale at least its total, a credit sale's down payment less. Throws
// DbError.
bool amounts_paid_as_kind(Db& db, const SaleAmounts& a, bool kredit);

// Passes when total equals what the lines ask (sale_total_of_lines): max(0,
// the sum of every line's subtotal − the point discount); "Nilai transaksi
// terlalu besar" when the sum overflows, else the mismatch message quoting
// both figures. Throws DbError.
Status check_sale_total(Db& db, std::span<const CheckoutItem> items, std::int64_t total, std::int64_t potongan_point);

// "INV-" + today + "-" + the next running number of the day (kSaleNumbers);
// its refusal once the day's numbers are used up. Throws DbError.
Result<std::string> next_sale_id(Db& db);

// Posts one sale in one IMMEDIATE transaction: the checks of the amounts, the
// cash or credit rules, the points, the total, the cashier and the member, the
// header, the lines with their stock and cost, and the point bookings. Answers
// the sale number and the points earned; any refusal leaves nothing behind.
Result<CheckoutResult> checkout(Db& db, const CheckoutInput& input);

// ---- Sale lines ----------------------------------------------------------------

inline constexpr std::size_t kMaxSaleLines = 500;

// The buying-price copy and estimated cost an edited sale's old line carries
// over to a new line of the same product and unit.
struct CostSnapshot {
  std::int64_t harga_beli_copy = 0;
  std::int64_t hpp_estimasi = 0;
};
// Keyed by (id_produk, id_satuan).
using CostSnapshots = std::map<std::pair<std::int64_t, std::int64_t>, CostSnapshot>;

// Refuses with "Total harian melewati batas" when a kept total of the sale's
// day is past kMaxRupiah once the sale is written (a checkout, an edit), unless
// that day is held.
Status check_sale_day_totals(Db& db, std::string_view id_penjualan);

// The values by which a sale line handed back to the writer is compared with
// a stored line (StoredRowsReplaced): its product, unit, price, quantity,
// subtotal and bonus flag (1 or 0).
std::vector<std::int64_t> sale_line_values(const CheckoutItem& item);

// Checks every line and the stock of every product in base units before
// writing anything, then per line writes the sale line, takes its FIFO cost,
// lowers the stock and records the stock-out movement. A line equal to one of
// `replaced` (an edit's old lines) keeps its subtotal and its own discount as
// stored; every other line's discount is 0. Answers the (always empty)
// warnings or the first refusal ("Item #n: total harian melewati batas" for
// the line that carries a kept day total past kMaxRupiah); a failure after the
// first write leaves the caller's transaction to roll back.
Result<std::vector<std::string>> insert_sale_items(Db& db, std::string_view id_penjualan,
                                                   std::span<const CheckoutItem> items, const CostSnapshots& snapshots,
                                                   StoredRowsReplaced replaced);

// ---- Points of a sale ----------------------------------------------------------

// The redemption rules of a checkout, run inside its transaction before the
// sale is numbered; they read the point settings but not the balance.
Status check_point_redemption(Db& db, std::int64_t points_used, std::int64_t potongan_point, bool has_member);

// The sum of the subtotals of the non-bonus lines, the base for earning;
// "Nilai transaksi terlalu besar" when it overflows.
Result<std::int64_t> sum_non_bonus_subtotals(std::span<const CheckoutItem> items);

// Books a discount redemption: refuses when the member's active balance falls
// short, else one 'debit' row and the member's totals.
Status redeem_sale_points(Db& db, std::string_view id_penjualan, std::int64_t id_member, std::int64_t points);

// Books the points the sale earns on `base` rupiah under the point settings
// (none when they cannot be read or forbid it): one 'kredit' row, the sale's
// point_didapat and the member's totals. Answers the points (0 writes nothing).
Result<std::int64_t> award_sale_points(Db& db, std::string_view id_penjualan, std::int64_t id_member, std::int64_t base,
                                       bool has_discount);

// The points the settings give a base amount: none when the scheme is off,
// nothing is earned per point, or the sale has a discount that earns none.
std::int64_t points_for_base(const PointSettingRow& setting, std::int64_t base, bool has_discount);

// The corrections of a changed sale's points. Each runs inside the caller's
// transaction, writes its ledger rows with the sale's id (so the balance takes
// a take-back from the sale's own credit first, expired or not) and answers a
// database failure as its text. A take-back is lowered by what the expiry
// clean-up already wrote off of the sale's credits (points_left_to_take_back),
// so expired points leave the member once; a take-back lowered to nothing
// writes no row.

// A voided sale: its earned points debited, then its redeemed points credited
// back, and the member's totals moved by both.
Status reverse_sale_points(Db& db, std::string_view id_penjualan, std::int64_t id_member);
// An edit that takes the sale from its member: the earned points debited and
// the sale's point_didapat set to 0.
Status revoke_sale_points(Db& db, std::string_view id_penjualan, std::int64_t id_member);
// An edit's new base amount: the difference to the points earned so far is
// booked; answers the sale's point_didapat after the call. Nothing changes
// while the scheme is off or its settings cannot be read.
Result<std::int64_t> recompute_sale_points(Db& db, std::string_view id_penjualan, std::int64_t id_member,
                                           std::int64_t base, bool has_discount);

// ---- Changing a finished sale ---------------------------------------------------

// One line of a sale with its factor to base units.
struct SaleBaseLine {
  std::int64_t id_produk = 0;
  std::int64_t id_satuan = 0;
  std::int64_t jumlah = 0;
  // konversi_copy, else the konversi of the line's product unit, else 1.
  std::int64_t factor = 1;
  // jumlah × factor, a factor below 2 counting as 1; saturated.
  std::int64_t base_qty() const;
};

// The sale's lines in the table's own order. Throws DbError.
std::vector<SaleBaseLine> load_sale_lines_base(Db& db, std::string_view id_penjualan);

// What the void and the edit take back of a sale's lines: per line the base
// quantity given back to the stock ("Gagal kembalikan stok produk {}: {}" on
// failure) and, for the void, a 'void_penjualan' stock-in row; then the sale's
// FIFO consumption undone and each line's product synced to its stock.
Status take_back_sale_stock(Db& db, std::string_view id_penjualan, bool write_movements);

// Voids a live sale for an active Admin in one IMMEDIATE transaction: stock,
// layers and points back, the sale marked 'void' with time, reason and user.
Status void_sale(Db& db, std::int64_t actor_id, std::string_view id_penjualan, std::string_view alasan);

struct UpdatePenjualanInput {
  std::string id_penjualan;
  std::int64_t actor_id = 0;
  std::optional<std::int64_t> id_member;
  double total_harga = 0;
  double diskon = 0;
  double bayar = 0;
  double diterima = 0;
  std::vector<CheckoutItem> items;
};

struct UpdatePenjualanResult {
  std::int64_t point_didapat = 0;
  std::vector<std::string> warnings;  // always empty
};
Json to_json(const UpdatePenjualanResult& r);

// The buying-price copy and estimate flag of the sale's lines that have a
// copy, by product and unit; a later line wins. Throws DbError.
CostSnapshots load_sale_cost_snapshots(Db& db, std::string_view id_penjualan);

// Rewrites a live cash sale without an active return for an active Admin:
// the old lines are taken back and the new ones posted through the sale-line
// writer, keeping the old cost snapshots; the points follow the new lines.
Result<UpdatePenjualanResult> update_sale(Db& db, const UpdatePenjualanInput& input);

// ---- Purchase void ---------------------------------------------------------------

// Voids a live purchase without active payments for an active Admin, refused
// when its goods were sold since; answers the (always empty) warning list.
Result<std::vector<std::string>> void_purchase(Db& db, std::int64_t actor_id, std::int64_t id_pembelian,
                                               std::string_view alasan);

// db_checkout, db_void_pembelian, db_void_penjualan and db_update_penjualan.
std::span<const CommandRow> transaksi_commands();

// ---- A sale's returns ----

inline constexpr std::string_view kReturAktif =
    "Transaksi ini memiliki retur aktif. Batalkan retur terlebih dahulu di menu Retur Penjualan.";

// Refuses with kReturAktif while the sale has an active return; a database
// failure answers its text.
Status ensure_no_active_return(Db& db, std::string_view id_penjualan);

}  // namespace orven::db
