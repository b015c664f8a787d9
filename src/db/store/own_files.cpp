#include "db/store/own_files.h"

#include <algorithm>
#include <string>

#include "base/log.h"
#include "platform/file_entries.h"
#include "platform/folder_walk.h"

namespace orven::db {
namespace {

namespace fs = std::filesystem;

OwnFilesSeam g_own_files_seam = nullptr;

// Whether `path` lies below the folder `top`, as the walk names them.
bool within(const fs::path& top, const fs::path& path) { return path.native().starts_with(top.native() + "/"); }

}  // namespace

void set_own_files_seam(OwnFilesSeam seam) { g_own_files_seam = seam; }

OwnFiles::OwnFiles(const AppHandle& app) {
  const fs::path db_path = get_db_path(app);
  const fs::path data_dir = get_data_dir(app);
  const fs::path backup_dir = get_backup_dir(app);
  const fs::path logs_dir = get_logs_dir(app);
  const fs::path tmp_dir = tmp_dir_path(app);
  const fs::path web_dir = get_web_data_dir(app);
  // What the user may see and pick: the product photos and the shop's logo.
  const fs::path media_dir = get_media_dir(app);
  auto add = [&](const fs::path& file, Kind kind) {
    struct stat st {};
    // A link is never followed: a link placed among the program's files
    // does not make what it names the program's own.
    if (!platform::look_at_entry(file, st) && S_ISREG(st.st_mode)) ids_.push_back({st.st_dev, st.st_ino, kind});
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
  // log folder wherever it is. The walk must see every folder the program
  // writes its files into: the data folder, its backups/ (files only), its
  // tmp/ (files, and work folders under the program's prefix, which the
  // start-up clears as its own, with what the program makes in them), the
  // log folder and the web engine's folder. One of them it cannot see could
  // hold an own file, so the walk then fails and the door reads nothing.
  // Every other folder is one a person made (an archive copied into
  // backups/, a folder left in tmp/): the program writes nothing there, so
  // a file it holds is one of the program's own only under a second name
  // (a hard link), which the walk sees where the program wrote it. Its
  // files are counted as far as the walk sees them, and what the walk
  // cannot see there (too deep, unreadable) is passed over.
  auto made_by_program = [&](const fs::path& folder) {
    if (folder == backup_dir || folder == tmp_dir || folder == logs_dir || folder == web_dir) return true;
    if (within(web_dir, folder)) return true;
    if (!within(tmp_dir, folder)) return false;
    return folder.lexically_relative(tmp_dir).begin()->native().starts_with(kOwnFilePrefix);
  };
  auto walk = [&](const fs::path& top, bool skip_media) {
    std::error_code failure = platform::walk_regular_files(
        top,
        [&](const fs::path& folder) {
          if (skip_media && folder == media_dir) return platform::FolderTake::Skip;
          if (g_own_files_seam) g_own_files_seam(folder);
          return made_by_program(folder) ? platform::FolderTake::Whole : platform::FolderTake::AsFarAsSeen;
        },
        [&](const fs::path& file, const struct stat& st) {
          const bool backup = within(backup_dir, file);
          ids_.push_back({st.st_dev, st.st_ino, backup ? Kind::Backup : Kind::Other});
        });
    if (failure && !walk_failure_) walk_failure_ = failure;
  };
  walk(data_dir, true);
  if (!logs_dir.empty() && !within(data_dir, logs_dir)) walk(logs_dir, false);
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
