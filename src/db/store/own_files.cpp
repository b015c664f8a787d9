#include "db/store/own_files.h"

#include <algorithm>
#include <string>

namespace orven::db {

namespace fs = std::filesystem;

OwnFiles::OwnFiles(const AppHandle& app) {
  const fs::path db_path = get_db_path(app);
  const fs::path data_dir = get_data_dir(app);
  const fs::path backup_dir = get_backup_dir(app);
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
  // Every other file of the data folder, at any depth, its media aside; the
  // log folder wherever it is.
  auto walk = [&](const fs::path& top, bool skip_media) {
    std::error_code ec;
    fs::recursive_directory_iterator it(top, fs::directory_options::skip_permission_denied, ec);
    for (fs::recursive_directory_iterator end; !ec && it != end; it.increment(ec)) {
      const fs::path& path = it->path();
      if (skip_media && path == media_dir) {
        it.disable_recursion_pending();
        continue;
      }
      std::error_code type_ec;
      if (!it->is_regular_file(type_ec) || it->is_symlink(type_ec)) continue;
      const bool backup = path.native().starts_with(backup_dir.native() + "/");
      add(path, backup ? Kind::Backup : Kind::Other);
    }
  };
  walk(data_dir, true);
  const fs::path logs_dir = get_logs_dir(app);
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
