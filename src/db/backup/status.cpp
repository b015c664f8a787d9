// How old the last backup is, for the reminders of the backup page and the
// dashboard.

#include <ctime>

#include "db/backup/parts.h"
#include "db/backup_format.h"
#include "db/store/task.h"

namespace orven::db {
namespace {

namespace fs = std::filesystem;

constexpr std::int64_t kBackupStatusSecondsPerDay = 86'400;
constexpr std::int64_t kStaleAfterDays = 6;

// Whole days from a stored local time to now, both read as wall-clock times
// without zone; none when the stored text is no real time (parse_local_time).
std::optional<std::int64_t> days_since(const std::string& stored) {
  std::optional<std::int64_t> then = parse_local_time(stored);
  if (!then) return std::nullopt;
  return (wall_now() - *then) / kBackupStatusSecondsPerDay;
}

std::uint64_t count_backups(const fs::path& folder) {
  std::uint64_t count = 0;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = path_text(it->path().filename());
    if (name.starts_with(kManualPrefix) || name.starts_with(kAutoPrefix)) ++count;
  }
  return count;
}

}  // namespace

Result<Json> db_backup_status(const Args& /*args*/, const CommandContext& ctx) {
  return run_task(ctx, {}, [&](Db& db) -> Result<Json> {
    std::optional<std::string> last = read_sync_metadata(db, kLastBackupAtKey);
    std::optional<std::int64_t> days = last ? days_since(*last) : std::nullopt;
    return Json{{"last_backup_at", json_or_null(last)},
                {"days_since", json_or_null(days)},
                {"backup_count", count_backups(get_backup_dir(ctx.app))},
                {"retensi", backup_retention(db)},
                {"stale", !days || *days > kStaleAfterDays}};
  });
}

}  // namespace orven::db
