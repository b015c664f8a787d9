// One overview of how the backups are protected, for the backup page.

#include "db/backup/parts.h"
#include "db/store/task.h"

namespace orven::db {
namespace {

// The photo limit of the automatic backup, in MiB.

struct LastAttempt {
  std::optional<bool> ok;
  std::optional<std::string> at;
  std::optional<std::string> info;
};

// "ok|{time}|{name}" or "gagal|{time}|{message}"; only the first two "|"
// separate, so a message may hold more.
LastAttempt split_last_attempt(const std::optional<std::string>& stored) {
  LastAttempt out;
  if (!stored) return out;
  std::string_view rest = *stored;
  std::size_t first = rest.find('|');
  std::string_view status = rest.substr(0, first);
  if (status == "ok") out.ok = true;
  if (status == "gagal") out.ok = false;
  if (first == std::string_view::npos) return out;
  rest.remove_prefix(first + 1);
  std::size_t second = rest.find('|');
  out.at = std::string(rest.substr(0, second));
  if (second != std::string_view::npos) out.info = std::string(rest.substr(second + 1));
  return out;
}

}  // namespace

Result<Json> db_backup_security(const Args& /*args*/, const CommandContext& ctx) {
  return run_task(ctx, {}, [&](Db& db) -> Result<Json> {
    LastAttempt last = split_last_attempt(read_sync_metadata(db, kSecondaryLastKey));
    ORVEN_TRY(std::optional<std::string> password, read_backup_password(ctx.app));
    std::optional<std::filesystem::path> dir = secondary_backup_dir(db);
    return Json{{"password_set", password.has_value()},
                {"secondary_dir", dir ? Json(path_text(*dir)) : Json(nullptr)},
                {"secondary_last_ok", json_or_null(last.ok)},
                {"secondary_last_at", json_or_null(last.at)},
                {"secondary_last_info", json_or_null(last.info)},
                {"retensi", backup_retention(db)},
                {"auto_media_max_mb", kAutoBackupMaxPhotoMiB}};
  });
}

}  // namespace orven::db
