#pragma once
// The query planner's statistics of a connection's database.

#include "db/store/database.h"

namespace orven::db {

// Lets the query planner see the real table sizes (PRAGMA optimize); at the
// end of a connection that wrote and after large writes. A failure is
// ignored: the statistics change plans, never answers.
void refresh_planner_statistics(Db& db) noexcept;

}  // namespace orven::db
