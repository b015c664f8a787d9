#pragma once
// The bounds of a sale's lines and of their return lines, and the series of
// their numbers, which their writers (the checkout's posting in transaksi,
// the return in retur) check and the intake holds every brought-in row to.
// They stand below the intake, which both writers stand above.

#include <cstdint>

#include "db/day_numbers.h"
#include "db/derived/day_number_indexes.h"
#include "db/produk.h"
#include "db/store/money.h"
#include "db/stored_rules.h"

namespace orven::db {

// A sale line's figures, as the checkout's prepare_line checks them and every
// stored line holds. The conversion is the unit's, within the product writer's
// bounds; an older line without one is read as its unit's (the online
// edition's import fills it in so).
inline constexpr StoredBound kSaleLineJumlah{"penjualan_detail", "jumlah", 1, 1'000'000};
inline constexpr StoredBound kSaleLineHarga{"penjualan_detail", "harga_jual", 0, kMaxRupiah};
inline constexpr StoredBound kSaleLineSubtotal{"penjualan_detail", "subtotal", 0, kMaxRupiah};
inline constexpr StoredBound kSaleLineKonversi{"penjualan_detail", "konversi_copy", 1, kMaxKonversi, true};
// A sale line's subtotal is its price times its quantity, as prepare_line
// checks it; an older version's or the online edition's line may carry a
// discount in it, which the reports and the returns (whose unit price is the
// line's subtotal over its quantity) read as stored.
const StoredRowRule& sale_line_subtotal_of_price();
// A sale line's cost, its buying-price copy times its quantity, is a money
// amount the reports sum like its subtotal, as prepare_line checks it: within
// the money bound either side of zero (a line of an older version without a
// copy costs nothing).
const StoredRowRule& sale_line_cost_within_money();
// A sale's header, as the checkout and the sale's edit check the page's
// amounts and the points redeemed, and every stored sale holds.
inline constexpr StoredBound kSaleTotalHarga{"penjualan", "total_harga", 0, kMaxRupiah};
inline constexpr StoredBound kSaleDiskon{"penjualan", "diskon", 0, kMaxRupiah};
inline constexpr StoredBound kSaleBayar{"penjualan", "bayar", 0, kMaxRupiah};
inline constexpr StoredBound kSaleDiterima{"penjualan", "diterima", 0, kMaxRupiah};
inline constexpr StoredBound kSalePointDigunakan{"penjualan", "point_digunakan", 0, kMaxRupiah};
inline constexpr StoredBound kSalePotonganPoint{"penjualan", "potongan_point", 0, kMaxRupiah};
// A sale's total is what its lines ask: the sum of their subtotals, bonus
// lines included, less the point discount, never below 0, as the checkout
// and the sale's edit check the page's total (check_sale_total) and every
// stored sale holds, voided or not (a void keeps the lines). Its figure
// {lines} is that sum; kSaleTotalAskedSql is what they ask.
const StoredRowRule& sale_total_of_lines();
inline constexpr std::string_view kSaleTotalAskedSql = "MAX(0, {lines} - COALESCE(potongan_point, 0))";
// A cash sale is paid at least its total and a credit sale's down payment
// is below it, as the checkout checks the page's amounts and the edit, which
// keeps a sale cash, checks them too.
const StoredRowRule& sale_paid_as_its_kind();
// The sales' numbers, "INV-" + the date + "-" + the day's running number,
// and the returns', "RTR-" + the date + "-" + it, cancelled ones included so
// that none is given twice. Every stored number is within what its writer
// gives (day_number_within_sql).
inline constexpr DayNumberSeries kSaleNumbers{"INV-", kSaleNumbersHighest, "Nomor penjualan hari ini sudah habis"};
static_assert(day_prefix_length(kSaleNumbers) == 13, "the statement's positions follow the prefix");
inline constexpr DayNumberSeries kReturnNumbers{"RTR-", kReturnNumbersHighest, "Nomor retur hari ini sudah habis"};
static_assert(day_prefix_length(kReturnNumbers) == 13, "the statement's positions follow the prefix");
// A returned line's quantity, as the return's kept_lines checks it and every
// stored line holds: a line of quantity 0 is left out.
inline constexpr StoredBound kReturLineJumlah{"retur_penjualan_detail", "jumlah", 1, 1'000'000};

// A sale's member, as the checkout and the sale's edit find it: a member
// stored, or none (NULL, or the 0 the sale's readers read as none). A member
// is not deleted while a sale names it.
inline const StoredLink kSaleMember{"penjualan",
                                    "id_member",
                                    StoredLinkKind::Exists,
                                    "member",
                                    "id_member",
                                    "",
                                    "c.id_member IS NULL OR c.id_member = 0"};

// A return counts while it is taken back, not cancelled; it is read as {r}.
inline constexpr std::string_view kActiveReturnSql = "{r}.status = 'selesai'";
// The lines, read as {line}, that a return of the sale {sale}'s product
// {produk} in its unit {satuan} takes back from: the sale's regular lines of
// that product and unit (a bonus line is never returned). The return's check
// of each line and the limit a file's return lines are held to read this text.
inline constexpr std::string_view kReturnableLinesSql =
    "{line}.id_penjualan = {sale} AND {line}.id_produk = {produk} AND {line}.id_satuan = {satuan} AND "
    "{line}.is_bonus = 0";

}  // namespace orven::db
