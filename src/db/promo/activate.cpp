// Switching a promotion on or off, and deleting it with its rules and bonuses.

#include "db/audit_log.h"
#include "db/promo.h"
#include "db/user.h"

namespace orven::db {
namespace {

constexpr std::string_view kPromoActivateSetActive =
    "UPDATE promos SET is_active = ?1, updated_at = datetime('now','localtime') WHERE id = ?2";
constexpr std::string_view kSelectKodeNama = "SELECT kode, nama FROM promos WHERE id = ?1";
constexpr std::string_view kDeleteBonuses =
    "DELETE FROM promo_bonuses WHERE promo_rule_id IN (SELECT id FROM promo_rules WHERE promo_id = ?1)";
constexpr std::string_view kDeleteRules = "DELETE FROM promo_rules WHERE promo_id = ?1";
constexpr std::string_view kDeletePromo = "DELETE FROM promos WHERE id = ?1";

}  // namespace

Status set_promo_active(Db& db, std::int64_t actor_id, std::int64_t id, bool active) {
  ORVEN_CHECK(require_admin(db, actor_id));
  if (db.query(kPromoActivateSetActive).bind_all(active, id).run() == 0) return fail(std::string(kPromoGone));
  write_audit_log(db, actor_id, active ? "promo.activate" : "promo.deactivate", "promos", id, Json::object());
  return ok();
}

Status remove_promo(Db& db, std::int64_t actor_id, std::int64_t id) {
  ORVEN_CHECK(require_admin(db, actor_id));
  // The code and name are read under the write lock: of two deletions of one
  // promotion the second finds it gone and writes no audit row of its own.
  Transaction txn(db, Transaction::Mode::Immediate);
  Json detail;
  {
    auto q = db.query(kSelectKodeNama);
    q.bind_all(id);
    if (!q.step()) return fail(std::string(kPromoGone));
    detail = Json{{"kode", q.text(0)}, {"nama", q.text(1)}};
  }
  db.query(kDeleteBonuses).bind_all(id).run();
  db.query(kDeleteRules).bind_all(id).run();
  db.query(kDeletePromo).bind_all(id).run();
  write_audit_log(db, actor_id, "promo.delete", "promos", id, detail);
  txn.commit();
  return ok();
}

}  // namespace orven::db
