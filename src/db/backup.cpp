#include "db/backup.h"

namespace orven::db {

void run_auto_backup(const AppHandle& /*app*/) {}

}  // namespace orven::db
