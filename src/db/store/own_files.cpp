#include "db/store/own_files.h"

#include <algorithm>
#include <string>

#include "base/log.h"
#include "platform/folder_walk.h"

namespace orven::db {
namespace {

namespace fs = std::filesystem;

OwnFilesSeam g_own_files_seam = nullptr;

}  // namespace

void set_own_files_seam(OwnFilesSeam seam) { g_own_files_seam = seam; }

OwnFiles::OwnFiles(const AppHandle& app) {
  const fs::path db_path = get_db_path(app);
  const fs::path data_dir = get_data_dir(app);
  const fs::path backup_dir = get_backup_dir(app);
  const fs::path logs_dir = get_logs_dir(app);
  // What the user may see and pick: the product photos and the shop's logo.
  const fs::path media_dir = get_media_dir(app);
  auto add = [&](const fs::path& file, Kind kind) {
    struct stat st {};
    // A link is never followed: a link placed among the program's files
    // does not make what it names the program's own.
    if (::lstat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode)) ids_.push_back({st.st_dev, st.st_ino, kind});
  };
  for (std::string_view side : {"", "-wal", "-shm", "-journal"}) {
    add(fs::path(db_path.native() + std::string(side)), Kind::Database);
  }
  for (std::string_view name :
       {std::string_view(kActorKeyFile), kPasswordFileName, std::string_view(kDataFolderLockFile)}) {
    add(data_dir / name, Kind::Other);
  }
  if (!logs_dir.empty()) add(logs_dir / (std::string(log::kLogFileStem) + ".log"), Kind::Other);

  // Every other file of the data folder, at any depth, its media aside; the
  // log folder wherever it is.
  auto walk = [&](const fs::path& top, bool skip_media) {
    std::error_code failure = platform::walk_regular_files(
        top,
        [&](const fs::path& folder) {
          if (skip_media && folder == media_dir) return false;
          if (g_own_files_seam) g_own_files_seam(folder);
          return true;
        },
        [&](const fs::path& file, const struct stat& st) {
          const bool backup = file.native().starts_with(backup_dir.native() + "/");
          ids_.push_back({st.st_dev, st.st_ino, backup ? Kind::Backup : Kind::Other});
        });
    if (failure && !walk_failure_) walk_failure_ = failure;
  };
  walk(data_dir, true);
  if (!logs_dir.empty() && !logs_dir.native().starts_with(data_dir.native() + "/")) walk(logs_dir, false);
}

OwnFiles::Kind OwnFiles::which(const struct stat& st) const {
  // A file under several names (a hard link in the backup folder to the key)
  // is what its strictest name makes it.
  auto strictness = [](Kind kind) {
    switch (kind) {
      case Kind::Database:
        return 3;
      case Kind::Other:
        return 2;
      case Kind::Backup:
        return 1;
      case Kind::None:
        break;
    }
    return 0;
  };
  Kind found = Kind::None;
  for (const Id& id : ids_) {
    if (id.dev == st.st_dev && id.ino == st.st_ino && strictness(id.kind) > strictness(found)) found = id.kind;
  }
  return found;
}

}  // namespace orven::db
