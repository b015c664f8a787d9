/*
 * Creates two expression indexes, over sales and over returns, each splitting an id into its
 * 13-character day prefix and the integer after it.
 */
#include "db/derived/day_number_indexes.h"

namespace orven::db {
namespace {

// "INV-20250314-0007" is indexed as "INV-20250314-" and 7, since substr counts from 1.
constexpr std::string_view kDayNumberIndexes[] = {
    "CREATE INDEX IF NOT EXISTS idx_penjualan_nomor_hari ON penjualan("
    "substr(id_penjualan, 1, 13), CAST(substr(id_penjualan, 14) AS INTEGER))",
    "CREATE INDEX IF NOT EXISTS idx_retur_nomor_hari ON retur_penjualan("
    "substr(no_retur, 1, 13), CAST(substr(no_retur, 14) AS INTEGER))",
};

}  // namespace

void ensure_day_number_indexes(Db& db) {
  for (std::string_view sql : kDayNumberIndexes) db.exec(sql);
}

}  // namespace orven::db
