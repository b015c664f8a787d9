#include "db/derived/sold_totals.h"

#include "db/derived/derived_data.h"
#include "db/store/money.h"

namespace orven::db {
namespace {

constexpr std::string_view kSoldTotalsTable = "total_terjual_produk";

// Rows stay when a total falls back to 0: the top list reads 0 and no row
// alike. The index walks the best sellers from the top; ties within a total
// come out by product id, as the scan over the products gave them.
constexpr std::string_view kSoldTotalsCreate =
    "CREATE TABLE IF NOT EXISTS total_terjual_produk ("
    "id_produk INTEGER PRIMARY KEY, total_terjual INTEGER NOT NULL)";
constexpr std::string_view kSoldTotalsCreateIndex =
    "CREATE INDEX IF NOT EXISTS idx_total_terjual_produk_urut ON total_terjual_produk(total_terjual DESC)";

constexpr std::string_view kSoldTotalsClear = "DELETE FROM total_terjual_produk";
// The same lines the best-seller list has always summed.
constexpr std::string_view kSoldTotalsFill =
    "INSERT INTO total_terjual_produk (id_produk, total_terjual) "
    "SELECT id_produk, {} FROM penjualan_detail "
    "WHERE id_penjualan IN (SELECT id_penjualan FROM penjualan WHERE status != 'void') "
    "AND id_produk IS NOT NULL GROUP BY id_produk";

// ?2 is +1 to add the sale and -1 to take it off.
constexpr std::string_view kSoldTotalsMoveSale =
    "INSERT INTO total_terjual_produk (id_produk, total_terjual) "
    "SELECT id_produk, {} FROM penjualan_detail "
    "WHERE id_penjualan = ?1 AND id_produk IS NOT NULL "
    "AND EXISTS (SELECT 1 FROM penjualan WHERE id_penjualan = ?1 AND status != 'void') GROUP BY id_produk "
    "ON CONFLICT (id_produk) DO UPDATE SET total_terjual = total_terjual + excluded.total_terjual";

void move_sale_in_sold_totals(Db& db, std::string_view id_penjualan, std::int64_t sign) {
  db.query(fmt::format(fmt::runtime(kSoldTotalsMoveSale), saturated_product_sql("?2", saturated_sum_sql("jumlah"))))
      .bind_all(id_penjualan, sign)
      .run();
}

}  // namespace

void ensure_sold_totals(Db& db) {
  const bool fresh = derived_table_missing(db, kSoldTotalsTable);
  db.exec(kSoldTotalsCreate);
  db.exec(kSoldTotalsCreateIndex);
  if (fresh) refill_sold_totals(db);
}

void refill_sold_totals(Db& db) {
  db.query(kSoldTotalsClear).run();
  db.query(fmt::format(fmt::runtime(kSoldTotalsFill), saturated_sum_sql("jumlah"))).run();
}

void add_sale_to_sold_totals(Db& db, std::string_view id_penjualan) { move_sale_in_sold_totals(db, id_penjualan, 1); }

void take_sale_from_sold_totals(Db& db, std::string_view id_penjualan) {
  move_sale_in_sold_totals(db, id_penjualan, -1);
}

}  // namespace orven::db
