#pragma once
// The program's own folders as the write-target check takes them: what a
// path named by a caller never writes in; and the program's own files, which
// no path named by a caller is ever read as.

#include <sys/stat.h>

#include <filesystem>
#include <string_view>
#include <vector>

#include "base/write_target.h"
#include "db/store/connection.h"

namespace orven::db {

// The key that signs the acting-user tickets (app/actor_ticket.h), in the data folder.
inline constexpr const char* kActorKeyFile = "actor-ticket.key";
// The file in the data folder that holds the saved backup password.
inline constexpr std::string_view kPasswordFileName = "backup-password";
// Every file the program writes itself begins so; the second folder's pruning
// looks only at these.
inline constexpr std::string_view kOwnFilePrefix = "orven-";

inline OwnFolders get_own_folders(const AppHandle& app) { return OwnFolders{get_data_dir(app), get_logs_dir(app)}; }

// The program's own files as they are now, by device and inode: every
// regular file of the data folder at any depth but its "media" (pos.db with
// its -wal, -shm and -journal, the actor ticket key, the backup password
// file, the backups with the safety copies, the private tmp folder) and
// every file of the log folder. The front door (db/store/front_door.h)
// checks a path a caller names against them before any read open: closing a
// read descriptor of pos.db would release every lock the process holds on
// it, SQLite's included, and another process could then delete the -wal
// that the program still writes into; the others hold every sale and the
// password hashes. The database is read only through SQLite, which keeps
// its locks. A link among them is not followed, so what it names is not
// counted.
class OwnFiles {
 public:
  enum class Kind {
    None,
    Database,  // pos.db, its -wal, -shm or -journal
    Backup,    // a file of the backup folder: a backup or a safety copy
    Other,
  };

  explicit OwnFiles(const AppHandle& app);
  // Which of them the file `st` describes.
  Kind which(const struct stat& st) const;

 private:
  struct Id {
    dev_t dev;
    ino_t ino;
    Kind kind;
  };
  std::vector<Id> ids_;
};

}  // namespace orven::db
