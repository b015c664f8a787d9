// A product's stored stock level.

#include "db/stock_level.h"

#include <string_view>

namespace orven::db {
namespace {

// A NULL stock still comes back as a row holding 0, so an empty first_int64 can mean just one
// thing: no such product.
constexpr std::string_view kReadBaseStock = "SELECT COALESCE(stok_dasar, 0) FROM data_produk WHERE id_produk = ?1";
constexpr std::string_view kAddBaseStock =
    "UPDATE data_produk SET stok_dasar = stok_dasar + ?1, updated_at = datetime('now','localtime') "
    "WHERE id_produk = ?2";

}  // namespace

std::optional<std::int64_t> read_base_stock(Db& db, std::int64_t id_produk) {
  return db.query(kReadBaseStock).bind_all(id_produk).first_int64();
}

void add_base_stock(Db& db, std::int64_t id_produk, std::int64_t delta) {
  // The database adds delta within the UPDATE, so no stock figure has to be read beforehand.
  db.query(kAddBaseStock).bind_all(delta, id_produk).run();
}

}  // namespace orven::db
