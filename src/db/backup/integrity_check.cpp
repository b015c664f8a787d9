// SQLite's own integrity check of the live database, its report unchanged.

#include "db/backup.h"
#include "db/store/connection.h"
#include "db/store/task.h"

namespace orven::db {
namespace {

// One element per row of the report in its order; a healthy database gives ["ok"].
Result<Json> db_integrity_check(const Args& /*args*/, const CommandContext& ctx) {
  return run_task(ctx, kBareTextTask, [&](Db& db) -> Result<Json> {
    Json report = Json::array();
    auto q = db.query("PRAGMA integrity_check");
    while (q.step()) report.push_back(q.text(0));
    return report;
  });
}

// Only the administrator's backup screen shows the report.
constexpr CommandRow kIntegrityCheckCommands[] = {
    reading({"db_integrity_check", db_integrity_check, Access::Admin}),
};

}  // namespace

std::span<const CommandRow> integrity_check_commands() { return kIntegrityCheckCommands; }

}  // namespace orven::db
