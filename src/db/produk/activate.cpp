// Switching a product between sold and discontinued.

#include "db/audit_log.h"
#include "db/produk.h"
#include "db/produk/produk_internal.h"
#include "db/user.h"

namespace orven::db {
namespace {

// Matches the row even when is_active already holds the value, so repeating a switch is not an
// error.
constexpr std::string_view kProdukActivateSetActive =
    "UPDATE data_produk SET is_active = ?1, updated_at = datetime('now','localtime') WHERE id_produk = ?2";

}  // namespace

// The admin check comes first, so a refused user changes nothing.
Status set_product_active(Db& db, std::int64_t actor_id, std::int64_t id_produk, bool active) {
  return db_errors_as_failure([&]() -> Status {
    ORVEN_CHECK(require_admin(db, actor_id));
    // The count of changed rows doubles as the existence test: zero means no product has this id,
    // and no audit row is written.
    if (db.query(kProdukActivateSetActive).bind_all(active, id_produk).run() == 0) return fail(kProdukNotFound);
    write_audit_log(db, actor_id, active ? "produk.aktifkan" : "produk.nonaktifkan", "data_produk", id_produk,
                    Json::object());
    return ok();
  });
}

}  // namespace orven::db
