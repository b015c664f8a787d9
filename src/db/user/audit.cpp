// The user module's twin of the audit-log writer: tabel is always "users".

#include "db/audit_log.h"
#include "db/user.h"
#include "db/user/user_internal.h"

namespace orven::db {

void write_user_audit_log(Db& db, std::int64_t actor_id, std::string_view aksi, std::int64_t ref_id,
                          const nlohmann::ordered_json& detail) {
  write_audit_log_logged_as(user_detail::kLog, db, actor_id, aksi, "users", ref_id, detail);
}

}  // namespace orven::db
