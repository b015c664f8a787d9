#pragma once
// Users and access: the checks other modules run on the acting user.

#include <cstdint>

#include "app/result.h"
#include "db/database.h"

namespace orven::db {

inline constexpr const char* kAdminOnly = "Aksi ini hanya untuk Admin";

// Succeeds only for an existing user with level 1 and is_active 1; otherwise
// "Aksi ini hanya untuk Admin". Throws DbError when the query fails.
Status require_admin(Db& db, std::int64_t actor_id);

// Whether a user with this id exists and is active. Throws DbError.
bool is_active_user(Db& db, std::int64_t user_id);

}  // namespace orven::db
