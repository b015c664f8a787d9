// The backup folder as the backup page lists it.

#include <algorithm>

#include "db/backup/parts.h"
#include "db/backup_format.h"
#include "db/store/own_files.h"

namespace orven::db {

namespace fs = std::filesystem;

std::vector<BackupInfo> list_backup_files(const fs::path& folder, const OwnFiles& own) {
  std::vector<BackupInfo> files;
  std::error_code ec;
  // A folder that cannot be opened gives an empty list, and an error midway ends the walk with the
  // files found so far.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::string extension = it->path().extension().native();
    // Letter case counts here, unlike in has_package_extension.
    if (extension != kPlainSuffix && extension != kPackageSuffix) continue;
    // A file the door refuses is left out without failing the list.
    if (auto info = backup_info_from_path(it->path(), own)) files.push_back(std::move(*info));
  }
  return files;
}

Result<Json> db_list_backups(const Args& /*args*/, const CommandContext& ctx) {
  std::vector<BackupInfo> files = list_backup_files(get_backup_dir(ctx.app), OwnFiles(ctx.app));
  // Newest first; within one second, by name, descending.
  std::stable_sort(files.begin(), files.end(), [](const BackupInfo& a, const BackupInfo& b) {
    // Text order is time order here: "2026-01-10 08:00:00" sorts ahead of "2026-01-09 23:00:00",
    // and an empty time goes last.
    if (a.modified != b.modified) return a.modified > b.modified;
    return a.name > b.name;
  });
  return Json(files);
}

}  // namespace orven::db
