#include "db/store/own_files.h"

#include <algorithm>
#include <string>


namespace orven::db {

namespace fs = std::filesystem;

OwnFiles::OwnFiles(const AppHandle& app) {
  fs::path db_path = get_db_path(app);
  fs::path data_dir = get_data_dir(app);
  std::vector<std::pair<fs::path, Kind>> files = {
      {db_path, Kind::Database},
      {fs::path(db_path.native() + "-wal"), Kind::Database},
      {fs::path(db_path.native() + "-shm"), Kind::Database},
      {data_dir / kActorKeyFile, Kind::Other},
      {data_dir / std::string(kPasswordFileName), Kind::Other},
  };
  std::error_code ec;
  for (fs::directory_iterator it(get_logs_dir(app), ec), end; !ec && it != end; it.increment(ec)) {
    files.emplace_back(it->path(), Kind::Other);
  }
  for (const auto& [file, kind] : files) {
    struct stat st {};
    if (::stat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode)) ids_.push_back({st.st_dev, st.st_ino, kind});
  }
}

OwnFiles::Kind OwnFiles::which(const struct stat& st) const {
  auto found =
      std::find_if(ids_.begin(), ids_.end(), [&](const Id& id) { return id.dev == st.st_dev && id.ino == st.st_ino; });
  return found == ids_.end() ? Kind::None : found->kind;
}

}  // namespace orven::db
