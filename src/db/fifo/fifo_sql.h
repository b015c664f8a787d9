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
// Bound to (cost, sale line id).
inline constexpr std::string_view kSetLineCost =
    "UPDATE penjualan_detail SET hpp_fifo = ?1 WHERE id_penjualan_detail = ?2";

}  // namespace orven::db::fifo_sql
