/*
 * Reads the account's level and active flag from the database at each call, so a demotion or
 * deactivation counts from the next check; a missing row is a refusal.
 */
#include "db/user.h"

#include "db/user/user_internal.h"

namespace orven::db {

using namespace user_detail;

Status require_admin(Db& db, std::int64_t actor_id) {
  return db_errors_as_failure([&]() -> Status {
    auto q = db.query(kSelectLevelStatus);
    q.bind_all(actor_id);
    if (!q.step() || q.int64(0) != LEVEL_ADMIN || q.int64(1) != 1) return fail(kAdminOnly);
    return ok();
  });
}

// Not wrapped in db_errors_as_failure, unlike require_admin, so the caller has to deal with
// database errors.
bool is_active_user(Db& db, std::int64_t user_id) {
  auto q = db.query(kSelectLevelStatus);
  q.bind_all(user_id);
  return q.step() && q.int64(1) == 1;
}

}  // namespace orven::db
