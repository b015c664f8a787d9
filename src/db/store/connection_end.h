#pragma once
// The seam between a connection ending and the pool that keeps connections
// (db/store/connection_pool.h): before a Db closes its connection, it offers it to
// the hook, which may take it (moving it out) instead.

#include "db/store/database.h"

namespace orven::db {

// Takes the ending connection (moving from `ending`) or leaves it to close.
using ConnectionEndHook = void (*)(Db& ending) noexcept;

void set_connection_end_hook(ConnectionEndHook hook);

}  // namespace orven::db
