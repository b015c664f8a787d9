// The return number and the two reads that returns, voids and edits share.

#include <fmt/format.h>

#include <algorithm>

#include "db/penjualan.h"
#include "db/retur.h"
#include "db/store/money.h"

namespace orven::db {
namespace {

// Numbers returns, sums what earlier returns of a sale took, and prices the pieces of a return.
// Both sums count only returns that pass kActiveReturnSql, whose table name is filled in per query
// because one joins under an alias and the other reads the table directly. The quantity and refund
// from sum_returned are what pieces_refund works from.
const std::string kSumReturned = fmt::format(
    "SELECT {}, {} FROM retur_penjualan_detail d "
    "JOIN retur_penjualan r ON r.id_retur = d.id_retur "
    "WHERE r.id_penjualan = ?1 AND {} AND d.id_produk = ?2 AND d.id_satuan = ?3",
    saturated_sum_sql("d.jumlah"), saturated_sum_sql("d.subtotal"),
    fmt::format(fmt::runtime(kActiveReturnSql), fmt::arg("r", "r")));
const std::string kSumActiveRefunds =
    fmt::format("SELECT {} FROM retur_penjualan WHERE id_penjualan = ?1 AND {}", saturated_sum_sql("total_refund"),
                fmt::format(fmt::runtime(kActiveReturnSql), fmt::arg("r", "retur_penjualan")));

}  // namespace

Result<std::string> next_return_number(Db& db) { return next_day_number(db, kReturnNumbers); }

ReturnedPart sum_returned(Db& db, std::string_view id_penjualan, std::int64_t id_produk, std::int64_t id_satuan) {
  auto q = db.query(kSumReturned);
  q.bind_all(id_penjualan, id_produk, id_satuan);
  q.step();  // an aggregate answers one row
  return {q.int64(0), q.int64(1)};
}

// Pieces that leave some unreturned are paid at harga; the ones that finish the line get what is
// left of the subtotal, so rounding is settled there. With 7 sold for 10000 at 1428, returning 2
// pays 2856 and the last 5 pay 7144.
std::int64_t pieces_refund(std::int64_t jumlah, const ReturnedPart& returned, std::int64_t terjual, std::int64_t harga,
                           std::int64_t subtotal) {
  if (jumlah < terjual - returned.jumlah) return saturating_mul(jumlah, harga);
  // Stays at 0 when earlier refunds already reach or pass the subtotal.
  return std::max<std::int64_t>(0, saturating_sub(subtotal, returned.refund));
}

std::int64_t sum_returned_qty(Db& db, std::string_view id_penjualan, std::int64_t id_produk, std::int64_t id_satuan) {
  return sum_returned(db, id_penjualan, id_produk, id_satuan).jumlah;
}

std::int64_t sum_active_refunds(Db& db, std::string_view id_penjualan) {
  return db.query(kSumActiveRefunds).bind_all(id_penjualan).single_int64();
}

}  // namespace orven::db
