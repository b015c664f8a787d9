#include "db/backup.h"

#include "base/log.h"
#include "db/backup/parts.h"
#include "db/backup_format.h"
#include "db/store/own_files.h"
#include "platform/private_files.h"

namespace orven::db {
namespace {

namespace fs = std::filesystem;

// The list, the status and the security overview name no acting user; they
// show paths and settings that only the administrator's screens call for.
constexpr CommandRow kBackupCommands[] = {
    {"db_backup_set_password", db_backup_set_password},
    {"db_backup_clear_password", db_backup_clear_password},
    {"db_backup_now", db_backup_now},
    {"db_backup_pack", db_backup_pack, Access::SignedIn, Pool::Blocking},
    {"db_list_backups", db_list_backups, Access::Admin},
    {"db_delete_backup", db_delete_backup},
    reading({"db_backup_status", db_backup_status, Access::Admin}),
    {"db_backup_set_secondary", db_backup_set_secondary},
    reading({"db_backup_security", db_backup_security, Access::Admin}),
    {"db_factory_reset", db_factory_reset},
    // Names no acting user; only the administrator's restore screen asks.
    {"db_inspect_backup", db_inspect_backup, Access::Admin, Pool::Blocking},
    // Signed in: the command checks for the Admin itself, before a package is decrypted.
    {"db_restore_backup", db_restore_backup, Access::SignedIn, Pool::Blocking},
};

// Working copies and folders that a killed run left in the private
// temporary folder; nothing else of the program lives under these names.
void clear_stale_temporaries(const fs::path& tmp) {
  std::vector<fs::path> stale;
  std::error_code ec;
  for (fs::directory_iterator it(tmp, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->path().filename().native().starts_with(kOwnFilePrefix)) stale.push_back(it->path());
  }
  for (const fs::path& p : stale) {
    fs::remove_all(p, ec);
    if (ec) {
      log::warn(kBackupLog, "Gagal menghapus {}: {}", path_text(p), ec.message());
    }
  }
}

}  // namespace

void settle_backup_files(const AppHandle& app, Db& db) {
  if (auto tmp = get_tmp_dir(app)) {
    clear_stale_temporaries(*tmp);
    // Snapshots a kill cut off while SQLite wrote them under a hidden name.
    platform::remove_stale_partials(*tmp);
  }
  clear_stale_second_copies(db);
  move_legacy_password(app, db);
}

std::span<const CommandRow> backup_commands() { return kBackupCommands; }

}  // namespace orven::db
