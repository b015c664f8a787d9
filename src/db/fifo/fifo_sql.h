#pragma once
// Statements that more than one FIFO operation runs.

#include <string_view>

namespace orven::db::fifo_sql {

inline constexpr std::string_view kLog = "pos_desktop_lib::db::fifo";

// Bound to (quantity, value, layer id).
inline constexpr std::string_view kRaiseLayer =
    "UPDATE stok_batch_fifo SET jumlah_sisa = jumlah_sisa + ?1, nilai_sisa = nilai_sisa + ?2, "
    "updated_at = datetime('now','localtime') WHERE id = ?3";
inline constexpr std::string_view kLowerLayer =
    "UPDATE stok_batch_fifo SET jumlah_sisa = jumlah_sisa - ?1, nilai_sisa = nilai_sisa - ?2, "
    "updated_at = datetime('now','localtime') WHERE id = ?3";
// The moment a movement replays at, from its own column `tanggal`: a bare
// date at midnight of that day. The rebuild orders each product's history by
// it and pairs the n-th stock-out of a document's product and unit, in that
// order (ties by id), with the n-th line; the check pairs them the same way.
inline constexpr std::string_view kMovementReplayTime =
    "CASE WHEN length(CAST(COALESCE(tanggal, '') AS BLOB)) > 10 THEN COALESCE(tanggal, '') "
    "ELSE COALESCE(tanggal, '') || ' 00:00:00' END";
// The documents whose movements take no part in the replay.
inline constexpr std::string_view kVoidSales = "SELECT COALESCE(id_penjualan, '') FROM penjualan WHERE status = 'void'";
inline constexpr std::string_view kCancelledReturns =
    "SELECT COALESCE(no_retur, '') FROM retur_penjualan WHERE status = 'batal'";

// Bound to (cost, sale line id).
inline constexpr std::string_view kSetLineCost =
    "UPDATE penjualan_detail SET hpp_fifo = ?1 WHERE id_penjualan_detail = ?2";

}  // namespace orven::db::fifo_sql
