#pragma once
// The program's own folders as the write-target check takes them: what a
// path named by a caller never writes in.

#include "app/write_target.h"
#include "db/connection.h"

namespace orven::db {

inline OwnFolders get_own_folders(const AppHandle& app) { return OwnFolders{get_data_dir(app), get_logs_dir(app)}; }

}  // namespace orven::db
