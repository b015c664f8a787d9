#pragma once
// The program's own folders as the write-target check takes them: what a
// path named by a caller never writes in; and the program's own files, which
// no path named by a caller is ever read as.

#include <sys/stat.h>

#include <filesystem>
#include <string_view>
#include <system_error>
#include <vector>

#include "base/write_target.h"
#include "db/store/connection.h"

namespace orven::db {

// The key that signs the acting-user tickets (app/actor_ticket.h), in the data folder.
inline constexpr const char* kActorKeyFile = "actor-ticket.key";
// The file in the data folder that holds the saved backup password.
inline constexpr std::string_view kPasswordFileName = "backup-password";
// The file in the data folder whose lock keeps a second program away.
inline constexpr const char* kDataFolderLockFile = "orven.lock";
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
// counted. The files of fixed names (pos.db's, the key, the password file,
// the lock, the current log) are known first, each by its name; the walk of
// the folders then goes on past a folder or file that vanished under it
// (an inspection's tmp/ folder removed meanwhile), and past what it cannot
// see in a folder a person made there (one deeper than it goes, one it may
// not list), where the program writes nothing. When it cannot see a folder
// the program writes into, the own files are not known, and the front door
// refuses every read (walk_failure).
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
  // Why the walk could not see every folder (which then may miss files);
  // none when it saw them all.
  std::error_code walk_failure() const { return walk_failure_; }

 private:
  struct Id {
    dev_t dev;
    ino_t ino;
    Kind kind;
  };
  std::vector<Id> ids_;
  std::error_code walk_failure_;
};

// Called as the walk of the own files is about to enter each folder it
// found, so that a test can change the tree at that moment; none by default.
using OwnFilesSeam = void (*)(const std::filesystem::path& folder);
void set_own_files_seam(OwnFilesSeam seam);

}  // namespace orven::db
