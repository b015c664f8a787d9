#pragma once
// What the files of the backup module share among themselves: the command
// functions the module's table lists, and start-up steps.

#include <ctime>
#include <filesystem>
#include <optional>
#include <string>

#include "base/command.h"
#include "base/write_target.h"
#include "db/backup.h"
#include "db/backup/pieces.h"
#include "db/backup_crypto.h"

namespace orven::db {

inline constexpr std::string_view kBackupLog = "pos_desktop_lib::db::backup";

// Whether a folder the user named (it may not exist yet) lies in the
// program's own folders, by the real path of its nearest existing part.
bool lies_in_own_folder(const std::filesystem::path& folder, const OwnFolders& own);
// The folder a caller names for backups: none when absent; refused, as a
// relative file is, when its text holds more than white space and is not
// absolute (it would be resolved against the program's working folder).
std::optional<std::filesystem::path> chosen_folder(const Field& field);
// Whether two folders (either may not exist yet) are the same one.
bool same_folder(const std::filesystem::path& a, const std::filesystem::path& b);

// What the package writer takes from the backup services: the private
// temporary folder, the snapshot, the file stamp and the record of the
// backup time (on a connection of its own to `app`'s database, which must
// outlive the services), the program's own files as they are now and the
// front door's road of the photos; the operating system's text when the
// folder cannot be made.
Result<PackageServices> package_services(const AppHandle& app, Road photo_road);

// Whether a backup into `folder` gets a second copy.
enum class SecondCopy { No, Yes };
// The name of a new backup of the series in `folder` (BackupName::take),
// clear of the names the second-copy folder holds too when the backup is
// copied there. The folders are read with `db` given back, so that a slow
// one (a USB stick, a network share) holds up no restore or reset; `db` is
// a connection of `app`'s again when it answers. Throws DbError.
BackupName take_backup_name(const AppHandle& app, Db& db, const std::filesystem::path& folder, std::string_view prefix,
                            std::string_view suffix, SecondCopy second_copy);

// Deletes the backups of the folder named as stamped_names names them for
// `prefix` and `suffix` (a real stamp), beyond the `keep` newest, for the
// call holding `call`; answers how many went. Only regular files count and
// go (a folder, pipe or link under such a name is passed over), ordered by
// stamp, then counter, as numbers, a stamp ahead of now after all others;
// the call's own backup counts as the newest. Of those beyond, only the
// backups `call` may remove go (made before the call began): never its own,
// nor one a call running beside it is making or has made, so calls at once
// leave at least `keep`.
std::size_t rotate_named_backups(const std::filesystem::path& folder, std::string_view prefix, std::string_view suffix,
                                 std::uint64_t keep, const BackupName& call);
// Whether the backup the record describes is still a file at its path:
// "Gagal membaca {path}: {text}" when it is gone.
Status backup_still_there(const BackupInfo& info);

// Seconds since the epoch of a local wall-clock time read as if it were UTC:
// the difference of two such values is the wall-clock difference.
std::int64_t wall_seconds(std::tm tm);
// The present moment of the program's clock as wall seconds.
std::int64_t wall_now();
// A stored local time ("%Y-%m-%d %H:%M:%S", every field at its full width)
// as wall seconds; none when the text is not a real date and time so written.
std::optional<std::int64_t> parse_local_time(const std::string& text);

// The first object of the file (table, trigger, view or index) that neither
// the schema steps up to `version` nor the start-up beside them make with
// that text, compared with a fresh file ("Bukan backup ORVEN POS ({kind}
// '{name}' tidak dibuat oleh aplikasi ini)"), then the first that the steps
// make and the file lacks ("Bukan backup ORVEN POS ({kind} '{name}' tidak
// ada)"). The derived data's objects are not compared: a restore drops them.
// Throws DbError.
Status refuse_foreign_objects(Db& db, std::int64_t version);
// SQLite's integrity check of the database file at `path`, the program's
// private copy, open on `db` and mapped: the first row of its report when
// it is not "ok", else the first page no b-tree holds when SQLite skipped
// that part (a table without a b-tree heads the schema's list); none for a
// sound file. On several processors it runs in pieces on connections of
// their own, and the pieces `beside` run among them; on one, or when the
// pieces could not all run, those of `beside` may not have run. Throws
// DbError.
std::optional<std::string> integrity_problem(Db& db, const platform::OwnPath& path, const std::vector<Piece>& beside);
// The rows of a table of the file (of any name it has); 0 when it is missing
// or cannot be counted.
std::int64_t count_rows(Db& db, std::string_view table);
// A read-only connection (open_foreign_read_only) to the program's private
// copy of a backup, mapped as far as SQLite allows.
Result<Db> open_mapped_copy(const platform::OwnPath& copy);

// Drops every object of the derived data the file holds, of whatever text,
// so that the start-up's steps make and count them afresh. Throws DbError.
void drop_derived_objects(Db& db);

// Moves a password that an older version kept in app_secret into its file.
void move_legacy_password(const AppHandle& app, Db& db);

// Removes the unfinished second copies ("{backup name}.part") that a kill
// left in the second-copy folder, when one is set; nothing else there.
void clear_stale_second_copies(Db& db);

Result<Json> db_backup_set_password(const Args& args, const CommandContext& ctx);
Result<Json> db_backup_clear_password(const Args& args, const CommandContext& ctx);
Result<Json> db_backup_now(const Args& args, const CommandContext& ctx);
Result<Json> db_list_backups(const Args& args, const CommandContext& ctx);
Result<Json> db_delete_backup(const Args& args, const CommandContext& ctx);
Result<Json> db_backup_status(const Args& args, const CommandContext& ctx);
Result<Json> db_backup_set_secondary(const Args& args, const CommandContext& ctx);
Result<Json> db_backup_security(const Args& args, const CommandContext& ctx);
Result<Json> db_factory_reset(const Args& args, const CommandContext& ctx);
Result<Json> db_inspect_backup(const Args& args, const CommandContext& ctx);
Result<Json> db_restore_backup(const Args& args, const CommandContext& ctx);
Result<Json> db_backup_pack(const Args& args, const CommandContext& ctx);

}  // namespace orven::db
