/*
 * Answers whether a user is an active administrator, or just active, from one shared query by id;
 * an id without a row gets a refusal or false.
 */
#include "db/user.h"

namespace orven::db {
namespace {

constexpr const char* kSelectLevelStatus = "SELECT level, is_active FROM users WHERE id = ?1";

}  // namespace

Status require_admin(Db& db, std::int64_t actor_id) {
  auto q = db.query(kSelectLevelStatus);
  q.bind_all(actor_id);
  if (!q.step() || q.int64(0) != 1 || q.int64(1) != 1) return fail(kAdminOnly);
  return ok();
}

bool is_active_user(Db& db, std::int64_t user_id) {
  auto q = db.query(kSelectLevelStatus);
  q.bind_all(user_id);
  return q.step() && q.int64(1) == 1;
}

}  // namespace orven::db
