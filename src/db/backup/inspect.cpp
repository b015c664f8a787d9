// Inspection of a candidate backup before it may replace the live database:
// a SQLite file that passes its own integrity check, of a schema this program
// knows, holding the core tables, whose rows pass the intake check; and what
// it holds, for the user to confirm.

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <optional>

#include "db/backup/parts.h"
#include "db/backup/pieces.h"
#include "db/backup_crypto.h"
#include "db/backup_format.h"
#include "db/intake.h"
#include "db/store/front_door.h"
#include "db/store/migrations.h"
#include "db/store/own_files.h"
#include "db/store/task.h"
#include "platform/fd.h"
#include "platform/file_entries.h"
#include "platform/private_files.h"
#include "platform/random_uuid.h"

namespace orven::db {
namespace {

namespace fs = std::filesystem;

constexpr const char* kBackupInspectNotFound = "File backup tidak ditemukan";
constexpr const char* kUnreadable = "File terlalu kecil / tidak bisa dibaca — bukan file database";
constexpr const char* kNotSqlite = "File ini bukan database SQLite — bukan file backup ORVEN POS";
constexpr const char* kCannotOpen = "Gagal membuka file backup: {}";
constexpr const char* kBackupInspectDamaged = "File backup rusak: {}";
constexpr const char* kDamagedReport = "File backup rusak (integrity_check: {})";
constexpr const char* kNewerSchema =
    "Backup ini berasal dari versi aplikasi yang lebih baru (skema v{}, aplikasi ini mengenal sampai v{}). "
    "Perbarui aplikasi terlebih dahulu.";
constexpr const char* kMissingTable = "Bukan backup ORVEN POS (tabel '{}' tidak ada)";
constexpr const char* kCopyFailed = "Gagal menyalin backup: {}";
// What the front door says for the picked file.
constexpr DoorTexts kPickedBackupTexts = {kBackupInspectNotFound, kBackupInspectNotFound,
                                          "File terlalu besar (maksimal {} MB)", kCopyFailed};

constexpr const char* kTableExists = "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = ?1";

// Whether `name` is a table of the file (a view of that name is not).
bool has_table(Db& db, std::string_view name) { return db.query(kTableExists).bind_all(name).single_int64() > 0; }

// The schema's checks, made before any row is read (a file with an object
// of another program's has none read): a version this program knows, the
// core tables, and no object of another program's. Answers the version.
Result<std::int64_t> check_schema(Db& db) {
  return db_errors_as_failure([&]() -> Result<std::int64_t> {
    std::int64_t version = read_schema_version(db);
    if (version > LATEST_SCHEMA_VERSION) return fail(fmt::format(kNewerSchema, version, LATEST_SCHEMA_VERSION));
    for (std::string_view table : kInspectRequiredTables) {
      if (!has_table(db, table)) return fail(fmt::format(kMissingTable, table));
    }
    ORVEN_CHECK(refuse_foreign_objects(db, version));
    return version;
  });
}

// The intake check reads every row of the program's tables (on the
// five-year file 32 s on one processor): each table is a piece run among
// the integrity check's, leaving its verdict in `verdicts`. A table's rows
// count a few of the integrity check's units each.
constexpr std::int64_t kIntakeCostPerRow = 4;

std::vector<Piece> intake_pieces(Db& db, const std::vector<std::string_view>& tables,
                                 std::vector<std::optional<Status>>& verdicts) {
  std::vector<Piece> pieces;
  for (std::size_t i = 0; i < tables.size(); ++i) {
    pieces.push_back({count_rows(db, tables[i]) * kIntakeCostPerRow, [&tables, &verdicts, i](Db& mine) {
                        verdicts[i] = check_intake_table(mine, "main", tables[i], IntakeRoad::Restore);
                      }});
  }
  return pieces;
}

// The intake check's first refusal in its order: the pieces' verdicts, and
// the check on `db` of a table whose piece did not run.
Status intake_verdict(Db& db, const std::vector<std::string_view>& tables,
                      const std::vector<std::optional<Status>>& verdicts) {
  for (std::size_t i = 0; i < tables.size(); ++i) {
    ORVEN_CHECK(verdicts[i] ? *verdicts[i] : check_intake_table(db, "main", tables[i], IntakeRoad::Restore));
  }
  return ok();
}

// What is told is, in order: SQLite's integrity check, the schema's checks,
// the intake check, and else the counts shown to the user.
Result<BackupInspection> inspect_open_file(Db& db, const platform::OwnPath& path) {
  Result<std::int64_t> schema = check_schema(db);
  std::vector<std::string_view> tables = intake_tables();
  std::vector<std::optional<Status>> verdicts(tables.size());
  std::vector<Piece> beside;
  if (schema) beside = intake_pieces(db, tables, verdicts);
  try {
    if (auto problem = integrity_problem(db, path, beside)) return fail(fmt::format(kDamagedReport, *problem));
  } catch (const DbError& e) {
    return fail(fmt::format(kBackupInspectDamaged, e.what()));
  }
  if (!schema) return schema.failure();
  ORVEN_CHECK(intake_verdict(db, tables, verdicts));
  BackupInspection inspection;
  inspection.schema_version = *schema;
  for (std::string_view table : kInspectCountedTables) {
    inspection.counts.emplace_back(std::string(table), count_rows(db, table));
  }
  return inspection;
}

// The length of the SQLite file header.
constexpr off_t kHeaderBytes = 16;

// A regular file (a folder counts as missing) that can hold the header.
Status check_file_size(const fs::path& path) {
  struct stat st {};
  if (platform::look_at_file(path, st) || !S_ISREG(st.st_mode)) return fail(kBackupInspectNotFound);
  if (st.st_size < kHeaderBytes) return fail(kUnreadable);
  return ok();
}

// A regular file that begins with the SQLite header.
Status check_database_file(const platform::OwnPath& path) {
  ORVEN_CHECK(check_file_size(path));
  std::optional<bool> sqlite_header = starts_with_sqlite_header(path);
  if (!sqlite_header) return fail(kUnreadable);
  if (!*sqlite_header) return fail(kNotSqlite);
  return ok();
}

// A fresh name in the private temporary folder, of the kind that start-up
// clears when a killed run left it.
platform::OwnPath fresh_copy_path(const platform::OwnPath& tmp_dir) {
  return tmp_dir / fmt::format("{}restore-{}{}", kOwnFilePrefix, platform::random_uuid_text(), kPlainSuffix);
}

// Copies the database page by page (copy_database_pages), with what the
// -wal beside it holds, so an integrity check of the copy finds what one of
// the source would; `source` is the program's own copy of the caller's file.
Status copy_database_file(const platform::OwnPath& source, const platform::OwnPath& target) {
  auto copy_failed = [](std::string_view why) { return fail(fmt::format(kCopyFailed, why)); };
  if (auto ec = platform::create_private_file(target)) return copy_failed(ec.message());
  ORVEN_TRY(Db from, open_foreign_read_only(source, kCannotOpen));
  try {
    // The first read opens the file and its -wal and reads its schema: one
    // SQLite cannot read, or whose schema it cannot make sense of, is
    // damaged, as the integrity check would have found.
    (void)read_schema_version(from);
    (void)from.query_uncached("SELECT COUNT(*) FROM sqlite_schema").single_int64();
  } catch (const DbError& e) {
    return fail(fmt::format(kBackupInspectDamaged, e.what()));
  }
  // On disk when it is done: a restore renames it over pos.db.
  if (auto why = copy_database_pages(from, target, true)) return copy_failed(*why);
  return ok();
}

}  // namespace

// The first 16 bytes of every SQLite database file.
constexpr std::array<char, 16> kSqliteHeader = {'S', 'Q', 'L', 'i', 't', 'e', ' ', 'f',
                                                'o', 'r', 'm', 'a', 't', ' ', '3', '\0'};

std::optional<bool> starts_with_sqlite_header(const platform::OwnPath& path) {
  // Non-blocking, so a pipe put under the name is not waited on.
  platform::Fd fd(-1);
  if (platform::open_own_file(path, fd)) return std::nullopt;
  std::array<char, 16> head{};
  if (::pread(fd.get(), head.data(), head.size(), 0) != static_cast<ssize_t>(head.size())) return std::nullopt;
  return head == kSqliteHeader;
}

Result<Db> open_foreign_read_only(const platform::OwnPath& path, std::string_view cannot_open) {
  sqlite3* raw = nullptr;
  int rc = Db::open_handle(path, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr, &raw);
  if (rc != SQLITE_OK) {
    std::string message = raw ? sqlite3_errmsg(raw) : sqlite3_errstr(rc);
    sqlite3_close_v2(raw);
    return fail(fmt::format(fmt::runtime(cannot_open), message));
  }
  Db db = Db::open_existing_handle(raw);
  sqlite3_extended_result_codes(raw, 0);
  sqlite3_db_config(raw, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
  if (sqlite3_exec(raw, "PRAGMA trusted_schema = OFF", nullptr, nullptr, nullptr) != SQLITE_OK) {
    return fail(fmt::format(fmt::runtime(cannot_open), sqlite3_errmsg(raw)));
  }
  return db;
}

void to_json(Json& j, const BackupInspection& inspection) {
  Json counts = Json::array();
  for (const auto& [name, count] : inspection.counts) counts.push_back(Json::array({name, count}));
  j = Json{{"schema_version", inspection.schema_version}, {"counts", std::move(counts)}};
}

Result<InspectedCopy> copy_and_inspect(Road road, const fs::path& source, const platform::OwnPath& tmp_dir,
                                       const OwnFiles& own) {
  ORVEN_TRY(ForeignCopy read, copy_outside_database(road, own, source, tmp_dir, kPickedBackupTexts));
  ORVEN_CHECK(check_file_size(read.path()));
  platform::OwnPath copy = fresh_copy_path(tmp_dir);
  RemoveAtEnd copy_left(copy);
  if (Status copied = copy_database_file(read.path(), copy); !copied) {
    // Its first bytes are looked at only when SQLite refused it, for the
    // message that says what it is.
    ORVEN_CHECK(check_database_file(read.path()));
    return copied.failure();
  }
  ORVEN_TRY(BackupInspection inspection, inspect_private_copy(copy));
  copy_left.release();
  return InspectedCopy{std::move(copy), std::move(inspection)};
}

std::int64_t count_rows(Db& db, std::string_view table) {
  try {
    if (!has_table(db, table)) return 0;
    // SQLite counts them in the table's smallest b-tree: every table of the
    // five-year file in 0.2 s.
    std::string quoted;
    for (char c : table) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    return db.query_uncached(fmt::format("SELECT COUNT(*) FROM \"{}\"", quoted)).single_int64();
  } catch (const DbError&) {
    return 0;
  }
}

Result<Db> open_mapped_copy(const platform::OwnPath& copy) {
  ORVEN_TRY(Db db, open_foreign_read_only(copy, kCannotOpen));
  try {
    // The integrity check reads every page many times over: mapped, the
    // reads cost no system call (20 s against 32 s for a 1 GB file). Only
    // this private copy, which nothing else may cut short under the map, is
    // read so; SQLite maps as much as it was built to allow.
    db.exec("PRAGMA mmap_size = 1099511627776");
  } catch (const DbError& e) {
    return fail(fmt::format(kBackupInspectDamaged, e.what()));
  }
  return db;
}

Result<BackupInspection> inspect_private_copy(const platform::OwnPath& copy) {
  ORVEN_CHECK(check_database_file(copy));
  ORVEN_TRY(Db db, open_mapped_copy(copy));
  return inspect_open_file(db, copy);
}

Result<BackupInspection> inspect_backup_file(const fs::path& path, const platform::OwnPath& tmp_dir,
                                             const OwnFiles& own) {
  ORVEN_TRY(InspectedCopy inspected, copy_and_inspect(Road::InspectBackup, path, tmp_dir, own));
  RemoveAtEnd copy_left(inspected.path);
  return std::move(inspected.inspection);
}

Result<BackupInspection> inspect_backup_package(const fs::path& path, const std::optional<std::string>& password,
                                                const platform::OwnPath& tmp_dir, const OwnFiles& own) {
  ORVEN_TRY(OpenedPackage opened, open_backup_package(Road::InspectPackage, own, path, false, password, tmp_dir));
  RemoveAtEnd remove_dir(opened.temp_dir, RemoveAtEnd::What::Tree);
  // The unpacked file is the program's own copy, read from the package once.
  ORVEN_TRY(BackupInspection inspection, inspect_private_copy(opened.package.db_path));
  // A count read from the file: bounded to the record's signed field.
  std::uint64_t photos = std::min<std::uint64_t>(opened.package.manifest.media_files, INT64_MAX);
  inspection.counts.emplace_back(std::string(kInspectPhotoCount), static_cast<std::int64_t>(photos));
  return inspection;
}

Result<Json> db_inspect_backup(const Args& args, const CommandContext& ctx) {
  fs::path path = args.path("path");
  std::optional<std::string> password = args.opt_text("password");
  if (password && password->empty()) password.reset();
  // Only the caller's file and the program's private copies are read: no
  // connection to pos.db, so a long check never holds a restore back.
  return run_task(ctx, {}, [&]() -> Result<BackupInspection> {
    ORVEN_TRY(platform::OwnPath tmp_dir, get_tmp_dir(ctx.app));
    OwnFiles own(ctx.app);
    if (!has_package_extension(path)) return inspect_backup_file(path, tmp_dir, own);
    return inspect_backup_package(path, password, tmp_dir, own);
  });
}

}  // namespace orven::db
