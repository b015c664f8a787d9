#pragma once
// The one front door through which every file a caller names is read: a
// command's path argument and the asset route alike. It opens the name
// without following a link and without a read descriptor (O_PATH), compares
// device and inode with the program's own files before anything is opened
// for reading (closing any descriptor of pos.db, even one opened by mistake,
// drops every POSIX lock SQLite holds on it), opens for reading only what
// passed, through that same descriptor and never blocking (a pipe or a
// device is refused before), and checks the type and the road's bound on
// the descriptor and again while reading. A database file from outside is
// read as a private copy, with its -wal and -journal, proven still while it
// was copied. Nothing else in the program opens a caller's path.

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>

#include "base/result.h"
#include "platform/fd.h"
#include "platform/own_path.h"

namespace orven::db {

class Db;
class OwnFiles;

// Every road by which a caller's path comes in.
enum class Road {
  InspectBackup,
  InspectPackage,
  RestoreBackup,
  RestorePackage,
  LegacyPreview,
  LegacyImport,
  CsvPreview,
  CsvImport,
  ShopLogo,
  ProductPhoto,
  PhotoImport,
  Asset,
  PackagePhotos,      // the manual package's photos, from the media folder
  AutoPackagePhotos,  // the automatic package's photos
  BackupList,         // each package of the backup folder, for its first bytes
  SecondCopy,         // a backup just made, copied to the second folder
};

// What a road reads from the path it is given.
enum class RoadTakes {
  Database,     // a database file with its -wal and -journal, as a private copy
  Package,      // a backup package, read from its descriptor
  Text,         // a CSV file's bytes
  Image,        // an image's bytes
  PhotoFolder,  // the photos named by the products, each an image's bytes, inside the folder
  Served,       // a file sent from its descriptor
  PackedPhoto,  // a photo of the media folder, copied into a package
  OwnBackup,    // a file of the backup folder the program itself reads
};

struct RoadInfo {
  Road road;
  std::string_view command;   // the command, the route, or the program's own writer
  std::string_view argument;  // the argument that holds the path
  RoadTakes takes;
  std::string_view suffix;  // how the names it takes end (a package's ending picks its road)
  std::uint64_t bound;      // the most bytes of any one file it reads
};

// The registry of roads, one row each: a new road joins every check of the
// door by being written there (db/store/door_roads.cpp, on the bounds of
// db/store/road_bounds.h).
std::span<const RoadInfo> roads();
const RoadInfo& road_info(Road road);
// Whether the road reads the program's backups and safety copies: a
// database or a package is what they are made to be read as. Every other
// road refuses them as the program's own files.
bool reads_backups(const RoadInfo& road);

// The write side of the door: a new file made under `path` for writing (and
// reading back),
// mode 0600, never an existing one opened (a pipe, a device, a link, or a
// hard link to the program's own files under the name answers EEXIST), and
// never waited on. A file that replaces another is written as an unnamed
// file put in place when complete (platform::PartialFile), which opens no
// existing name either. Answers the error that stopped it.
std::error_code open_new_for_writing(const std::filesystem::path& path, platform::Fd& out);

// A folder the caller names, looked at without a descriptor that reads
// (O_PATH), below the folder open as `folder` (AT_FDCWD for a path): a
// link there is followed only when `follow_link`. Files are then read
// through pass_door below it. Answers -1 in the descriptor when it is no
// folder.
platform::Fd look_at_folder(int folder, const std::filesystem::path& name, bool follow_link);

// Why the door turned a file away.
enum class DoorRefusal {
  OwnDatabase,  // pos.db, its -wal or -shm
  OwnFile,      // any other file of the data folder (a backup on a road that reads none) or a log
  Missing,      // nothing under the name
  NotRegular,   // a link, folder, pipe, device or socket
  TooLarge,     // past the road's bound, on the descriptor or while read
  Unreadable,   // the system refused (`error`)
  Moving,       // another program wrote the file while it was copied
};

struct DoorFailure {
  DoorRefusal refusal;
  int error = 0;            // for Missing, NotRegular and Unreadable
  std::uint64_t size = 0;   // for TooLarge: the most the file was seen to hold
  std::uint64_t bound = 0;  // for TooLarge: the road's bound
};

// A road's own texts. `missing` and `unreadable` take the system's text,
// `unreadable` the path second; `too_large` takes the bound and the file's
// size, both in MB (the second with decimals). The program's own files and a
// file being written have the door's texts.
struct DoorTexts {
  const char* missing;
  const char* not_regular;
  const char* too_large;
  const char* unreadable;
};

// The refusal as the road words it.
std::string door_message(const DoorFailure& failure, const DoorTexts& texts, const std::filesystem::path& path);

inline constexpr const char* kRestoreOfLiveDatabase = "File yang dipilih adalah database yang sedang aktif";
inline constexpr const char* kOwnFileRefused =
    "Tidak dapat membaca file milik aplikasi ini (kunci, kata sandi backup, atau log)";
inline constexpr const char* kFileBeingWritten =
    "File sedang ditulis oleh program lain. Tutup program tersebut atau tunggu sampai selesai, lalu coba lagi.";

// A caller's file that passed the door, open for reading.
class OutsideFile {
 public:
  OutsideFile(platform::Fd fd, const struct stat& st, std::uint64_t bound)
      : fd_(std::move(fd)), stat_(st), bound_(bound) {}

  int fd() const { return fd_.get(); }
  std::uint64_t size() const { return static_cast<std::uint64_t>(stat_.st_size); }
  const struct stat& stat() const { return stat_; }
  // Hands the descriptor over; the caller closes it.
  int release() { return fd_.release(); }

  // The whole file, refused once more than the road's bound arrives (a file
  // that grew since it was looked at is refused, not cut).
  struct Whole {
    std::string bytes;
    std::optional<DoorFailure> failure;
  };
  Whole read_whole();
  // The same, the refusal in the road's words.
  Result<std::string> read_all(const DoorTexts& texts, const std::filesystem::path& path);

 private:
  platform::Fd fd_;
  struct stat stat_;
  std::uint64_t bound_;
};

// The door itself: `name` below the folder open as `folder` (AT_FDCWD for a
// path), the road's bound applied. Either the file or why not.
struct DoorAnswer {
  std::optional<OutsideFile> file;
  DoorFailure failure{DoorRefusal::Missing};
};
DoorAnswer pass_door(Road road, const OwnFiles& own, int folder, const std::filesystem::path& name);

// The same, the refusal in the road's words.
Result<OutsideFile> open_outside_file(Road road, const OwnFiles& own, const std::filesystem::path& path,
                                      const DoorTexts& texts);
// The whole file's bytes.
Result<std::string> read_outside_file(Road road, const OwnFiles& own, const std::filesystem::path& path,
                                      const DoorTexts& texts);

// A database file from outside as SQLite ever sees it: a private copy in a
// folder of its own, removed with everything in it (the -shm SQLite makes
// there included) when this ends.
class ForeignCopy {
 public:
  ForeignCopy(ForeignCopy&& other) noexcept : folder_(std::move(other.folder_)), file_(std::move(other.file_)) {
    other.owns_folder_ = false;
  }
  ForeignCopy(const ForeignCopy&) = delete;
  ForeignCopy& operator=(const ForeignCopy&) = delete;
  ForeignCopy& operator=(ForeignCopy&&) = delete;
  ~ForeignCopy();

  // The copy of the file, its -wal beside it when it had a valid one, and an
  // unfinished transaction of its -journal already rolled back.
  const platform::OwnPath& path() const { return file_; }

 private:
  // Only the door makes one, so a copy attached (attach_foreign_copy) is
  // always one it made.
  friend Result<ForeignCopy> copy_outside_database(Road road, const OwnFiles& own, const std::filesystem::path& source,
                                                   const platform::OwnPath& tmp_dir, const DoorTexts& texts);
  ForeignCopy(platform::OwnPath folder, platform::OwnPath file) : folder_(std::move(folder)), file_(std::move(file)) {}
  platform::OwnPath folder_;
  platform::OwnPath file_;
  bool owns_folder_ = true;
};

// Every connection refuses ATTACH (and VACUUM INTO, which attaches its
// target) in its SQL, as Db::open_handle opens it: these two are the only
// attaches (src/db/store/database.cpp). Each throws DbError.
//
// The private copy of a database file from outside, attached as `schema`: a
// file is attached only as the door made it.
void attach_foreign_copy(Db& db, const ForeignCopy& copy, std::string_view schema);
// The file `live` has open as its main database, attached as `schema` to
// `db` (a copy reading the live file); a connection without a file of its
// own throws.
void attach_main_file_of(Db& db, Db& live, std::string_view schema);

// Copies `source` with its "-wal" and "-journal" (never its "-shm") into a
// fresh folder of `tmp_dir`: each through the door, every one compared before
// any is opened for reading; a -wal whose header is no WAL header of that
// file is left out, as SQLite would pass it over; holes are not written out.
// The copy is taken again when any of them moved while it was read (size,
// change time, header) and refused with kFileBeingWritten after a few tries.
// A link beside the file is refused with `unreadable` and the system's text.
Result<ForeignCopy> copy_outside_database(Road road, const OwnFiles& own, const std::filesystem::path& source,
                                          const platform::OwnPath& tmp_dir, const DoorTexts& texts);

// Called after the door's first look at a name and before it is opened for
// reading, so that a test can put something else under the name in between;
// none by default.
using DoorSeam = void (*)(const std::filesystem::path& name);
void set_door_seam(DoorSeam seam);

}  // namespace orven::db
