// Restore: the live database replaced by a backup after a safety copy, the
// refusals that change nothing, the photos of a package, and the swap under
// the database gate: no acknowledged write is lost, and a kill at any step
// leaves the old database or the new one.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <future>
#include <set>
#include <thread>

#include "db/backup/backup_fixture.h"
#include "db/backup_crypto.h"
#include "db/schema.h"
#include "db/store/connection_pool.h"
#include "db/store/own_files.h"
#include "test_support/log_capture.h"
#include "test_support/own_path.h"
#include "test_support/sanitizer.h"
#include "test_support/test_db.h"

namespace orven::db {
namespace {

using namespace std::chrono_literals;
using test::read_file;
using test::write_file;

// Replies are compared with these texts in full, so a changed word or full stop in the program's
// answer fails the tests that use them.
constexpr const char* kLiveDatabase = "File yang dipilih adalah database yang sedang aktif";
constexpr const char* kBusy = "Database sedang dipakai proses lain (backup atau impor). Coba lagi sebentar lagi.";
constexpr const char* kAdminOnlyText = "Aksi ini hanya untuk Admin";
constexpr const char* kWrongPassword = "Kata sandi salah, atau berkas backup rusak";
// The text holds the versions as plain numbers. The refusal test stamps its file with user_version
// 11, one above the 10 named here, so a new schema version means changing this text and that
// number together.
constexpr const char* kNewerSchema =
    "Backup ini berasal dari versi aplikasi yang lebih baru (skema v11, aplikasi ini mengenal sampai v10). "
    "Perbarui aplikasi terlebih dahulu.";
// One row of sync_metadata tells the databases apart: the live one reads "lama" and a backup
// normally reads "baru", so reading it back shows which of the two is in place.
constexpr const char* kMarkerKey = "tanda";

// Tests go one of two ways: restore() sends the command as a user would, while a direct call of
// restore_database() with folders() allows RestoreOptions, whose hook and gate time the command's
// arguments do not carry. Either way the result is judged by the marker, the safety copies and
// what is left in the temporary folder.
class Restore : public BackupTest {
 protected:
  Restore() { set_marker("lama"); }

  // The folder is not made by the fixture. backup() and package() make it when they run, and a
  // test that puts a file here before calling them has to create it first.
  fs::path work() const { return fx_.dir() / "cadangan"; }
  fs::path db_path() const { return get_db_path(fx_.app()); }
  fs::path photo_dir() const { return get_media_dir(fx_.app()) / "produk"; }
  fs::path tmp() const { return data_dir() / "tmp"; }

  void set_marker(const std::string& value) { set_metadata(kMarkerKey, value); }
  // The marker rows of a database: exactly one when it is whole.
  static std::vector<std::string> markers(Db& db) {
    // A list rather than one value, so that a lost row shows as an empty list and a doubled row as
    // two entries; a comparison with a list of one catches both.
    std::vector<std::string> values;
    auto q = db.query("SELECT value FROM sync_metadata WHERE key = ?1");
    q.bind_all(kMarkerKey);
    while (q.step()) values.push_back(q.text(0));
    return values;
  }
  // Opened read-only, so that looking at a safety copy or a restored file does not change what is
  // being checked.
  static std::vector<std::string> markers_in(const fs::path& file) {
    Db db = Db::open_read_only(test::own_path(file));
    return markers(db);
  }
  // The connection ends with the call. A Db kept open by a test would hold up a later restore
  // until its gate wait ran out.
  std::vector<std::string> live_markers() {
    Db db = open();
    return markers(db);
  }

  // A plain backup of the live database whose marker reads `marker`.
  fs::path backup(const std::string& name, const std::string& marker = "baru",
                  const std::function<void(Db&)>& edit = {}) {
    fs::create_directories(work());
    fs::path file = work() / name;
    {
      // The connection to the live database ends with this block; the changes below are made to
      // the copy, so the live marker stays as it was.
      Db db = open();
      EXPECT_TRUE(copy_database_to_file(db, test::own_path(work()) / name).ok());
    }
    Db db = Db::open(test::own_path(file));
    db.query("UPDATE sync_metadata SET value = ?1 WHERE key = ?2").bind_all(marker, kMarkerKey).run();
    // The edit runs last, on the finished copy, and may break the schema as it likes. The
    // connection closes on return, so the caller gets a file this helper no longer holds open.
    if (edit) edit(db);
    return file;
  }
  // A package of the live database with the photo folder's photos, marked "baru".
  fs::path package(const std::optional<std::string>& password) {
    // The package is written from the live database itself, so the live marker has to read "baru"
    // while it is packed and is put back to "lama" afterwards. Without the second step a refused
    // restore would look like a successful one.
    set_marker("baru");
    Db db = open();
    PackageServices services{*get_tmp_dir(fx_.app()), copy_database_to_file, [](const std::string&) { return ok(); },
                             std::make_shared<const OwnFiles>(fx_.app())};
    fs::create_directories(work());
    BackupName name = BackupName::take(work(), kManualPrefix, kPackageSuffix);
    auto path = write_backup_package(open(), photo_dir(), name, "1.0.0", PackOptions{password, 1000, true}, services);
    EXPECT_TRUE(path.ok()) << path.error();
    db.query("UPDATE sync_metadata SET value = 'lama' WHERE key = ?1").bind_all(kMarkerKey).run();
    return *path;
  }

  // A null password leaves the key out of the arguments altogether, while an empty string is sent
  // as it is. The encrypted package test depends on that difference.
  app::Reply restore(const fs::path& path, std::int64_t user = 1, const Json& password = nullptr) {
    Json args{{"actorId", user}, {"path", path.string()}};
    if (!password.is_null()) args["password"] = password;
    return call(user, "db_restore_backup", args);
  }

  // Gives bare file names, to be joined with backup_dir() by the caller. A folder that does not
  // exist counts as no copies, which is the normal state after a refusal.
  std::vector<std::string> safety_copies() {
    std::vector<std::string> found;
    if (!fs::exists(backup_dir())) return found;
    for (const std::string& name : names_in(backup_dir())) {
      if (name.starts_with("pre-restore-")) found.push_back(name);
    }
    return found;
  }
  // The same three paths of the fixture's app, for tests that call restore_database() directly.
  RestoreFolders folders() const {
    return RestoreFolders{get_db_path(fx_.app()), get_backup_dir(fx_.app()), *get_tmp_dir(fx_.app())};
  }
  // A copy of the backup left beside pos.db or in the temporary folder.
  bool restore_copy_left() const { return fs::exists(db_path().string() + ".restore-tmp") || !tmp_is_clean(); }
  // A folder that was never made counts as clean; the test for existence comes first because
  // fs::is_empty throws on a path that is not there.
  bool tmp_is_clean() const { return !fs::exists(tmp()) || fs::is_empty(tmp()); }
  // Used in the middle of a swap to take the prepared copy away. fs::remove deletes files and
  // empty folders but throws on a folder with contents.
  void clear_tmp() const {
    for (const auto& e : fs::directory_iterator(tmp())) fs::remove(e.path());
  }
};

TEST_F(Restore, ABackupReplacesTheDatabaseAfterASafetyCopyAndLeavesThePasswordFile) {
  fs::path source = backup("orven-backup-20260101-010101.db");
  fs::path password_file = data_dir() / "backup-password";
  write_file(password_file, "rahasia-toko");
  // Side files of the live database are there before the swap.
  ASSERT_TRUE(fs::exists(db_path().string() + "-wal"));
  // Capturing begins after the backup was made, so the list compared at the end holds the
  // restore's own message and nothing from the preparation.
  test::LogCapture logs(fx_.dir() / "log");

  app::Reply reply = restore(source, 1, "diabaikan");  // a password for a plain file is ignored
  ASSERT_TRUE(reply.ok) << reply.body;

  // A successful reply is the path of the safety copy. The old marker must be in that file and the
  // new one in the live database; the two checks together show that the copy was taken before the
  // swap.
  fs::path safety = reply.body.get<std::string>();
  EXPECT_EQ(safety.parent_path(), backup_dir());
  EXPECT_TRUE(safety.filename().string().starts_with("pre-restore-")) << safety;
  EXPECT_EQ(safety.extension(), ".db");
  EXPECT_EQ(markers_in(safety), std::vector<std::string>{"lama"});
  EXPECT_EQ(live_markers(), std::vector<std::string>{"baru"});
  EXPECT_FALSE(restore_copy_left());
  EXPECT_EQ(read_file(password_file), "rahasia-toko");
  EXPECT_EQ(logs.messages("pos_desktop_lib::db::backup"),
            std::vector<std::string>{"Restore dari " + source.string() + " selesai; salinan lama: " + safety.string()});
}

TEST_F(Restore, AMissingBackupFolderIsMade) {
  fs::path source = backup("bagus.db");
  // The source lies in work(), so removing the backup folder does not touch it. The one safety
  // copy found afterwards can exist only if the restore made the folder again.
  fs::remove_all(backup_dir());
  app::Reply reply = restore(source);
  ASSERT_TRUE(reply.ok) << reply.body;
  EXPECT_EQ(safety_copies().size(), 1u);
}

// A backup of each schema version the program's steps produce is installed
// brought up to date, and starts.
TEST_F(Restore, ABackupOfEveryEarlierSchemaVersionIsRestoredUpToDateAndStarts) {
  // Each round restores over the database the round before left behind, so the versions are also
  // tried against a live database that has itself been restored.
  for (std::int64_t version = 1; version <= LATEST_SCHEMA_VERSION; ++version) {
    fs::create_directories(work());
    fs::path source = work() / ("v" + std::to_string(version) + ".db");
    {
      // The steps stop at `version`, giving a file with the schema of that age. The marker is
      // inserted, not updated, because a database built from nothing has no such row.
      Db db = Db::open(test::own_path(source));
      migrate_to(db, version);
      db.query("INSERT INTO sync_metadata (key, value) VALUES (?1, ?2)").bind_all(kMarkerKey, "versi lama").run();
    }
    app::Reply reply = restore(source);
    ASSERT_TRUE(reply.ok) << "v" << version << ": " << reply.body;
    // Read before init_database runs, so it is the restore, not the next start, that must have
    // brought the file to the latest version.
    EXPECT_EQ(open().query("PRAGMA user_version").single_int64(), LATEST_SCHEMA_VERSION);
    EXPECT_TRUE(tmp_is_clean()) << "v" << version;

    auto started = init_database(fx_.app());
    ASSERT_TRUE(started.ok()) << "v" << version << ": " << started.error();
    EXPECT_EQ(open().query("PRAGMA user_version").single_int64(), LATEST_SCHEMA_VERSION);
    EXPECT_EQ(live_markers(), std::vector<std::string>{"versi lama"}) << "v" << version;
    fx_.add_user(1, LEVEL_ADMIN, true);  // the next restore's Admin
  }
}

TEST_F(Restore, RefusalsChangeNothing) {
  // Both links lead to the live file under names that have nothing in common with its path, so
  // comparing path texts would not recognise them.
  fs::path link = work() / "tautan.db";
  fs::path hard = work() / "kembar.db";
  fs::create_directories(work());
  fs::create_symlink(db_path(), link);
  fs::create_hard_link(db_path(), hard);
  fs::path newer = backup("baru.db", "baru", [](Db& db) { db.exec("PRAGMA user_version = 11"); });
  fs::path fine = backup("bagus.db");
  // A sale of 15,000 stored as 1.
  fs::path trigger = backup("pemicu.db", "baru", [](Db& db) {
    db.exec(
        "CREATE TRIGGER jual_murah AFTER INSERT ON penjualan BEGIN "
        "UPDATE penjualan SET total_harga = 1 WHERE id_penjualan = NEW.id_penjualan; END");
  });
  // The four required tables, with columns of their own.
  fs::path unmigratable = work() / "tak-bisa-dimigrasi.db";
  {
    // Version 4 is older than the program's, so the version number alone gives no ground for
    // refusal. The expected answer names 'users', a table that has the right name but the wrong
    // columns.
    Db db = Db::open(test::own_path(unmigratable));
    db.exec(
        "CREATE TABLE users (id INTEGER PRIMARY KEY); CREATE TABLE data_produk (id INTEGER PRIMARY KEY); "
        "CREATE TABLE penjualan (id INTEGER PRIMARY KEY); CREATE TABLE sync_metadata (key TEXT, value TEXT); "
        "PRAGMA user_version = 4;");
  }
  struct Case {
    std::string what;
    fs::path path;
    std::int64_t user;
    std::string message;
  };
  // The Kasir is given the good file, so nothing but the role can explain that refusal. The detour
  // goes down into backups and up again, ending at the same pos.db.
  const Case cases[] = {
      {"pos.db by its own path", db_path(), 1, kLiveDatabase},
      {"pos.db by a path with a detour", data_dir() / "backups" / ".." / "pos.db", 1, kLiveDatabase},
      {"a symlink to pos.db", link, 1, kLiveDatabase},
      {"a hard link to pos.db", hard, 1, kLiveDatabase},
      {"a backup from a newer version", newer, 1, kNewerSchema},
      {"a Kasir", fine, 2, kAdminOnlyText},
      {"a backup with a trigger of its own", trigger, 1,
       "Bukan backup ORVEN POS (trigger 'jual_murah' tidak dibuat oleh aplikasi ini)"},
      {"a backup of tables the program does not make", unmigratable, 1,
       "Bukan backup ORVEN POS (tabel 'users' tidak dibuat oleh aplikasi ini)"},
  };
  // All cases run against the same live database. A refusal that left a safety copy or a changed
  // marker would therefore fail its own case and the ones after it; the first failing name is the
  // one to look at.
  for (const Case& c : cases) {
    app::Reply reply = restore(c.path, c.user);
    EXPECT_FALSE(reply.ok) << c.what;
    EXPECT_EQ(reply.body, c.message) << c.what;
    EXPECT_EQ(live_markers(), std::vector<std::string>{"lama"}) << c.what;
    EXPECT_TRUE(safety_copies().empty()) << c.what;
    EXPECT_FALSE(restore_copy_left()) << c.what;
  }
}

// Makes `table` again from the text `edit` gives its CREATE statement, with
// its rows, indexes and triggers: a backup edited by hand.
void remake_table(Db& db, const std::string& table, const std::function<std::string(std::string)>& edit) {
  // The table must exist, since the result is used without a check.
  std::string sql =
      *db.query("SELECT sql FROM sqlite_master WHERE type = 'table' AND name = ?1").bind_all(table).first_text();
  // Collected before the table is dropped, because DROP TABLE takes its indexes and triggers with
  // it. Indexes that SQLite makes by itself for UNIQUE or PRIMARY KEY have no text; they come back
  // with the new table.
  std::vector<std::string> attached;
  auto q = db.query(
      "SELECT sql FROM sqlite_master WHERE tbl_name = ?1 AND type IN ('index', 'trigger') AND sql "
      "IS NOT NULL");
  q.bind_all(table);
  while (q.step()) attached.push_back(q.text(0));
  std::string made = edit(sql);
  // Replaces the first place the name occurs, which is the one after CREATE TABLE: "CREATE TABLE
  // penjualan (" becomes "CREATE TABLE penjualan_baru (". An edit must not put the name anywhere
  // before that.
  made.replace(made.find(table), table.size(), table + "_baru");
  // SQLite ignores a change of foreign_keys inside a transaction, so it comes before BEGIN; with
  // the keys on, dropping the table could act on rows that refer to it. The legacy rename leaves
  // the text of other tables' triggers and of views alone, even while the old name is gone.
  db.exec("PRAGMA foreign_keys = OFF; PRAGMA legacy_alter_table = ON; BEGIN;");
  db.exec(made);
  // Rows are copied by position, so an edit must keep the number of columns. It may add
  // constraints, change types or swap columns of the same type.
  db.exec("INSERT INTO " + table + "_baru SELECT * FROM " + table);
  db.exec("DROP TABLE " + table);
  db.exec("ALTER TABLE " + table + "_baru RENAME TO " + table);
  // Comes after the rename, because the stored texts name the table by its final name.
  for (const std::string& object : attached) db.exec(object);
  db.exec("COMMIT; PRAGMA legacy_alter_table = OFF;");
}

// The table's text with `clause` added after its last column.
std::string with_clause(std::string sql, const std::string& clause) {
  // The last closing bracket is taken as the end of the column list, so "CREATE TABLE t (a
  // INTEGER)" with "UNIQUE (a)" becomes "CREATE TABLE t (a INTEGER, UNIQUE (a))". A table text
  // with brackets after its column list would not work here.
  return sql.insert(sql.rfind(')'), ", " + clause);
}

// Changes the first match only. A text that is not found fails the test; otherwise the edit would
// do nothing and the case would go on with an unaltered table.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
  std::size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// A backup whose tables differ in any way from what the program's steps and
// start-up make is refused by the table's name, before anything changes:
// each of these let a sale store something other than what it was given.
TEST_F(Restore, ABackupWithATableThatDiffersFromTheProgramsOwnIsRefusedByName) {
  // Turns an edit of the table's text into an edit of a database, as backup() wants it. The inner
  // function captures by value because it is called long after these parameters are gone.
  auto remade = [](std::string table, std::function<std::string(std::string)> edit) {
    return [table, edit](Db& db) { remake_table(db, table, edit); };
  };
  struct Case {
    std::string what;
    std::function<void(Db&)> edit;
    std::string message;
  };
  const std::string penjualan = "Bukan backup ORVEN POS (tabel 'penjualan' tidak dibuat oleh aplikasi ini)";
  // Each edit keeps the file a valid database that SQLite opens without complaint; the refusal has
  // to come from comparing definitions. The message names the table but not the difference, so
  // most cases share one text.
  const Case cases[] = {
      {"a unique cashier that replaces the earlier sale",
       remade("penjualan", [](std::string sql) { return with_clause(sql, "UNIQUE (id_user) ON CONFLICT REPLACE"); }),
       penjualan},
      {"points given by default",
       [](Db& db) { db.exec("ALTER TABLE penjualan ADD COLUMN point_didapat_lain INTEGER DEFAULT 777"); }, penjualan},
      {"a total of another type",
       remade("penjualan", [](std::string sql) { return replaced(sql, "total_harga INTEGER", "total_harga REAL"); }),
       penjualan},
      {"a CHECK",
       remade("penjualan", [](std::string sql) { return with_clause(sql, "CHECK (total_harga < 1000000)"); }),
       penjualan},
      {"a default that calls a function",
       remade("penjualan",
              [](std::string sql) {
                return replaced(sql, "diskon INTEGER DEFAULT 0", "diskon INTEGER DEFAULT (random())");
              }),
       penjualan},
      {"a generated column that calls a function",
       [](Db& db) {
         // Added with ALTER TABLE, which accepts a generated column when it is VIRTUAL but not
         // when it is STORED.
         db.exec("ALTER TABLE penjualan ADD COLUMN acak INTEGER GENERATED ALWAYS AS (abs(total_harga)) VIRTUAL");
       },
       penjualan},
      {"an extra NOT NULL column",
       [](Db& db) { db.exec("ALTER TABLE penjualan ADD COLUMN wajib INTEGER NOT NULL DEFAULT 0"); }, penjualan},
      {"the same columns in another order",
       remade("penjualan",
              [](std::string sql) {
                // Takes the line of `bayar` out and puts it back after `diterima`, so names, types
                // and defaults are the same and only the order differs. The match includes
                // indentation and line ends, so a new layout of the program's CREATE statement
                // fails in replaced().
                std::string moved = replaced(sql, "  bayar INTEGER DEFAULT 0,\n", "");
                return replaced(moved, "  diterima INTEGER DEFAULT 0,\n",
                                "  diterima INTEGER DEFAULT 0,\n  bayar INTEGER DEFAULT 0,\n");
              }),
       penjualan},
      {"another collation",
       remade("penjualan",
              [](std::string sql) { return replaced(sql, "device_id TEXT", "device_id TEXT COLLATE NOCASE"); }),
       penjualan},
      {"a foreign key",
       remade("penjualan",
              [](std::string sql) {
                return replaced(sql, "id_member INTEGER", "id_member INTEGER REFERENCES users(id)");
              }),
       penjualan},
      {"a strict table", remade("penjualan", [](std::string sql) { return sql + " STRICT"; }), penjualan},
      {"a table without rowids", remade("penjualan", [](std::string sql) { return sql + " WITHOUT ROWID"; }),
       penjualan},
      {"a table of its own", [](Db& db) { db.exec("CREATE TABLE catatan (isi TEXT)"); },
       "Bukan backup ORVEN POS (tabel 'catatan' tidak dibuat oleh aplikasi ini)"},
      {"the ticket table with another column",
       [](Db& db) { db.exec("ALTER TABLE actor_ticket_nonce ADD COLUMN catatan TEXT"); },
       "Bukan backup ORVEN POS (tabel 'actor_ticket_nonce' tidak dibuat oleh aplikasi ini)"},
      {"a table of the steps missing", [](Db& db) { db.exec("DROP TABLE retur_penjualan_detail"); },
       "Bukan backup ORVEN POS (tabel 'retur_penjualan_detail' tidak ada)"},
      {"a file of the ninth version that says it is of the tenth",
       [](Db& db) { db.exec("DROP INDEX idx_penjualan_tgl; DROP INDEX idx_pembelian_tgl"); },
       "Bukan backup ORVEN POS (indeks 'idx_penjualan_tgl' tidak ada)"},
  };
  for (const Case& c : cases) {
    // The same file name is used in each round, which is why the file is removed at the end of the
    // loop.
    fs::path source = backup("diubah.db", "baru", c.edit);
    app::Reply reply = restore(source);
    EXPECT_FALSE(reply.ok) << c.what;
    EXPECT_EQ(reply.body, c.message) << c.what;
    EXPECT_EQ(live_markers(), std::vector<std::string>{"lama"}) << c.what;
    EXPECT_TRUE(safety_copies().empty()) << c.what;
    EXPECT_FALSE(restore_copy_left()) << c.what;
    fs::remove(source);
  }
  // The same definitions in another spelling pass: the layout, the case of
  // keywords, a quoted name, the table renamed into place.
  app::Reply reply = restore(backup("ejaan.db", "ejaan", remade("penjualan", [](std::string sql) {
                                      // SQLite stores what follows the table name as it was
                                      // written, so the quotes, the small letters and the line
                                      // break are really in the definition being compared. This
                                      // guards against a check so strict that it refuses harmless
                                      // spelling.
                                      std::string spelled = replaced(sql, "CREATE TABLE", "create   table");
                                      return replaced(spelled, "id_penjualan TEXT PRIMARY KEY",
                                                      "\"id_penjualan\"  text\n  primary key");
                                    })));
  ASSERT_TRUE(reply.ok) << reply.body;
  EXPECT_EQ(live_markers(), std::vector<std::string>{"ejaan"});
  // The file as the program made it passes.
  reply = restore(backup("utuh.db"));
  ASSERT_TRUE(reply.ok) << reply.body;
  EXPECT_EQ(live_markers(), std::vector<std::string>{"baru"});
}

// A data folder copied by hand while the program ran: the rows are still in
// the -wal beside the file.
TEST_F(Restore, RowsThatAreOnlyInTheWalOfTheBackupAreRestored) {
  fs::path source = backup("wal.db");
  // The writer stays open until the test ends: closing the last connection would move the rows
  // into the main file and delete the -wal, leaving nothing to test.
  Db writer = Db::open(test::own_path(source));
  // With automatic checkpoints off, the rows inserted next stay in the -wal.
  writer.exec("PRAGMA journal_mode = WAL; PRAGMA wal_autocheckpoint = 0;");
  writer.exec("INSERT INTO kategori (nama_kategori) VALUES ('Minuman'), ('Makanan'), ('Rokok')");
  fs::path copied = work() / "disalin.db";
  // The empty suffix is the main file. All three are copied under one new name, because SQLite
  // finds the -wal by the name of the database beside it.
  for (const char* suffix : {"", "-wal", "-shm"}) fs::copy_file(source.string() + suffix, copied.string() + suffix);
  // Guards the test itself: with an empty -wal the restore would pass without having read one.
  ASSERT_GT(fs::file_size(copied.string() + "-wal"), 0u);

  // Inspecting comes first on purpose: it must not disturb the side files that the restore then
  // needs.
  Json inspected = admin("db_inspect_backup", {{"path", copied.string()}});
  EXPECT_EQ(inspected["counts"][0], Json::array({"users", 2})) << inspected;
  app::Reply reply = restore(copied);
  ASSERT_TRUE(reply.ok) << reply.body;
  EXPECT_EQ(open().query("SELECT COUNT(*) FROM kategori").single_int64(), 3);
  EXPECT_EQ(live_markers(), std::vector<std::string>{"baru"});
  EXPECT_TRUE(tmp_is_clean());
}

// The source is read once: a file put under its name after the inspection
// is never installed.
TEST_F(Restore, ASourceSwappedAfterItsInspectionIsNotWhatIsRestored) {
  fs::path source = backup("bagus.db");
  // One MiB of repeatable noise. Its first byte is 0, where an SQLite file starts with the letter
  // S, so a second read of the source could not pass for a database.
  std::string noise(1 << 20, '\0');
  for (std::size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<char>((i * 2654435761u) >> 13);
  RestoreOptions options;
  // The hook runs right after the source has been copied to the temporary folder, the earliest
  // moment at which a swap of the source should no longer matter.
  options.after_step = [&](RestoreStep step) {
    if (step == RestoreStep::TempCopied) write_file(source, noise);
  };
  auto answer = restore_database(open(), folders(), OwnFiles(fx_.app()), source, 1, options);
  ASSERT_TRUE(answer) << answer.error();
  // Shows that the hook ran and the source really was overwritten; without this the checks below
  // would prove nothing.
  EXPECT_EQ(read_file(source), noise);
  EXPECT_EQ(open().query("PRAGMA integrity_check").first_text(), "ok");
  EXPECT_EQ(live_markers(), std::vector<std::string>{"baru"});
}

// A trigger of the program's derived data that an earlier build wrote with
// another text passes, and is made anew before the file is installed.
TEST_F(Restore, ADerivedTriggerOfAnotherTextIsMadeAnewBeforeTheFileIsInstalled) {
  constexpr const char* kTriggerText =
      "SELECT sql FROM sqlite_master WHERE type = 'trigger' AND name = 'cari_produk_baru'";
  // The program's own text is taken from the live database before the restore, as the measure for
  // both comparisons below.
  std::optional<std::string> own = open().query(kTriggerText).first_text();
  ASSERT_TRUE(own);
  // Unlike 'jual_murah' in the refusal test, this trigger has a name the program itself uses, so
  // it is not refused. Left in place it would empty audit_log whenever a product is added.
  fs::path source = backup("turunan.db", "baru", [](Db& db) {
    db.exec(
        "DROP TRIGGER cari_produk_baru; CREATE TRIGGER cari_produk_baru AFTER INSERT ON data_produk "
        "BEGIN DELETE FROM audit_log; END");
  });
  app::Reply reply = restore(source);
  ASSERT_TRUE(reply.ok) << reply.body;
  // Checked before init_database, so the restore must have made the trigger anew; the second check
  // shows that a start keeps it that way.
  EXPECT_EQ(open().query(kTriggerText).first_text(), own);
  ASSERT_TRUE(init_database(fx_.app()).ok());
  EXPECT_EQ(open().query(kTriggerText).first_text(), own);
}

TEST_F(Restore, AKasirIsRefusedBeforeAnEncryptedPackageIsDecrypted) {
  fs::path sealed = package("kunci-toko");
  // Decrypting first would answer the password's message instead.
  for (const Json& password : {Json(nullptr), Json("salah"), Json("kunci-toko")}) {
    app::Reply reply = restore(sealed, 2, password);
    EXPECT_EQ(reply.body, kAdminOnlyText) << password;
  }
  EXPECT_TRUE(tmp_is_clean());
  EXPECT_EQ(live_markers(), std::vector<std::string>{"lama"});
}

TEST_F(Restore, AnEncryptedPackageNeedsItsPasswordAndLeavesNoUnpackedFolder) {
  fs::path sealed = package("kunci-toko");
  // A wrong password and an absent one have different answers. For the latter the test fixes just
  // the beginning of the text, leaving the rest free to change.
  app::Reply wrong = restore(sealed, 1, "salah");
  EXPECT_EQ(wrong.body, kWrongPassword);
  app::Reply none = restore(sealed, 1, "");  // empty is no password
  ASSERT_TRUE(none.body.is_string());
  EXPECT_TRUE(none.body.get<std::string>().starts_with("PERLU_KATA_SANDI")) << none.body;
  // Neither failure may get as far as the safety copy, which belongs to a restore that is about to
  // replace something.
  EXPECT_TRUE(safety_copies().empty());
  EXPECT_EQ(live_markers(), std::vector<std::string>{"lama"});

  app::Reply right = restore(sealed, 1, "kunci-toko");
  ASSERT_TRUE(right.ok) << right.body;
  EXPECT_EQ(live_markers(), std::vector<std::string>{"baru"});
  EXPECT_TRUE(tmp_is_clean());
  EXPECT_FALSE(restore_copy_left());
}

TEST_F(Restore, APackageBringsItsPhotosBackReplacingSameNamesAndKeepingOthers) {
  fs::create_directories(photo_dir());
  write_file(photo_dir() / "teh.jpg", "foto teh dari paket");
  write_file(photo_dir() / "kopi.png", "foto kopi dari paket");
  {
    Db db = open();
    test::name_photos(db, {"teh.jpg", "kopi.png"});
  }
  fs::path plain = package(std::nullopt);
  // After the package: one photo changed, one gone, one added.
  write_file(photo_dir() / "teh.jpg", "foto teh baru");
  fs::remove(photo_dir() / "kopi.png");
  write_file(photo_dir() / "gula.webp", "foto gula");
  test::LogCapture logs(fx_.dir() / "log");

  app::Reply reply = restore(plain);
  ASSERT_TRUE(reply.ok) << reply.body;
  EXPECT_EQ(read_file(photo_dir() / "teh.jpg"), "foto teh dari paket");
  EXPECT_EQ(read_file(photo_dir() / "kopi.png"), "foto kopi dari paket");
  EXPECT_EQ(read_file(photo_dir() / "gula.webp"), "foto gula");
  EXPECT_EQ(live_markers(), std::vector<std::string>{"baru"});
  EXPECT_TRUE(tmp_is_clean());
  auto messages = logs.messages("pos_desktop_lib::db::backup");
  // The photos are reported before the finished restore. The count is 2 because it covers the
  // photos of the package, not the three that are in the folder afterwards.
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0], "Restore paket: 2 foto produk dipulihkan");
  EXPECT_TRUE(messages[1].starts_with("Restore dari " + plain.string() + " selesai; salinan lama: ")) << messages[1];
}

TEST_F(Restore, APackageWithoutPhotosMakesNoPhotoFolder) {
  fs::remove_all(photo_dir());
  fs::path plain = package(std::nullopt);
  test::LogCapture logs(fx_.dir() / "log");
  app::Reply reply = restore(plain);
  ASSERT_TRUE(reply.ok) << reply.body;
  EXPECT_FALSE(fs::exists(photo_dir()));
  // The message is written even when there is nothing to bring back, with a count of 0.
  EXPECT_EQ(logs.messages("pos_desktop_lib::db::backup").at(0), "Restore paket: 0 foto produk dipulihkan");
}

// The swap waits a bounded time for work under way and then gives up,
// having changed nothing.
TEST_F(Restore, WorkThatDoesNotEndInTimeMakesTheRestoreGiveUpWithNothingChanged) {
  fs::path source = backup("bagus.db");
  // `holding` tells the test that the thread has its connection open; `let_go` tells the thread to
  // end. Waiting for the first makes sure the restore meets work already under way.
  std::promise<void> holding, let_go;
  std::thread command([&] {
    Db db = open();
    holding.set_value();
    let_go.get_future().wait();
  });
  holding.get_future().wait();
  RestoreOptions options;
  // Shortened so that the test does not sit through the normal wait.
  options.gate_wait = 200ms;
  auto answer = restore_database(open(), folders(), OwnFiles(fx_.app()), source, 1, options);
  // The thread is released and joined before the first ASSERT, because an early return with a
  // joinable std::thread would end the whole test program.
  let_go.set_value();
  command.join();
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(), kBusy);
  EXPECT_EQ(live_markers(), std::vector<std::string>{"lama"});
  EXPECT_TRUE(safety_copies().empty());
  EXPECT_FALSE(restore_copy_left());
}

// Failures of the swap itself, provoked between its steps: the live
// database stays, the copy beside it goes, the safety copy stays.
TEST_F(Restore, ASwapThatFailsLeavesTheLiveDatabaseAndRemovesItsCopy) {
  fs::path source = backup("bagus.db");
  fs::path shm = db_path().string() + "-shm";
  struct Case {
    RestoreStep at;
    std::function<void()> provoke;
    std::function<std::string(const fs::path& safety)> message;
  };
  // The first case puts a folder with contents where the -shm file was, so deleting it as a file
  // fails. The second empties the temporary folder just before the rename, which then has no
  // source. The system's error texts are part of the expected messages, and "Is a directory" is
  // what Linux answers.
  const Case cases[] = {
      {RestoreStep::WalDeleted,
       [&] {
         fs::remove(shm);
         fs::create_directories(shm / "isi");
       },
       [&](const fs::path&) { return "Gagal membersihkan " + shm.string() + ": Is a directory"; }},
      {RestoreStep::ShmDeleted, [&] { clear_tmp(); },
       [&](const fs::path& safety) {
         return "Gagal mengganti database: No such file or directory. Data lama aman (salinan: " + safety.string() +
                ").";
       }},
  };
  for (const Case& c : cases) {
    RestoreOptions options;
    options.after_step = [&](RestoreStep step) {
      if (step == c.at) c.provoke();
    };
    auto answer = restore_database(open(), folders(), OwnFiles(fx_.app()), source, 1, options);
    // The folder in place of -shm has to go before anything opens the live database again, so this
    // comes ahead of the checks. In the second case there may be nothing to remove, which is no
    // error.
    fs::remove_all(shm);
    ASSERT_FALSE(answer);
    std::vector<std::string> copies = safety_copies();
    ASSERT_EQ(copies.size(), 1u);
    // The name of the safety copy is not known beforehand, so it is read from the folder and put
    // into the expected message.
    EXPECT_EQ(answer.error(), c.message(backup_dir() / copies[0]));
    EXPECT_FALSE(restore_copy_left());
    EXPECT_EQ(live_markers(), std::vector<std::string>{"lama"});
    // Removed so that the next round again finds exactly one copy.
    fs::remove(backup_dir() / copies[0]);
  }
}

// Writers keep posting through the dispatcher on their kept connections
// while the database is swapped: each acknowledged write is in the safety
// copy (it came before) or in the restored database (it came after).
TEST_F(Restore, NoAcknowledgedWriteIsLostToARestoreUnderWay) {
  fs::path source = backup("bagus.db");
  app::Reply reply;
  // The source was made before the writers started, so none of their names are in it. A name found
  // in the live database afterwards was therefore written after the swap.
  std::vector<std::string> acknowledged = acknowledged_while([&] { reply = restore(source); });
  ASSERT_TRUE(reply.ok) << reply.body;

  std::set<std::string> before = category_names(fs::path(reply.body.get<std::string>()));
  std::set<std::string> after = live_category_names();
  std::size_t later = 0;
  for (const std::string& name : acknowledged) {
    // Adds 1 for a name in the restored database and 0 otherwise. With 40 acknowledged and 25
    // found there, `later` is 25 and the remaining 15 must be in the safety copy.
    later += after.contains(name);
    EXPECT_TRUE(before.contains(name) || after.contains(name)) << name << " was acknowledged and lost";
  }
  // Both counts must be above zero: if all writes fell on one side of the swap, the loop would
  // pass without having tested the change-over.
  EXPECT_GT(acknowledged.size() - later, 0u) << "no write came before the restore";
  EXPECT_GT(later, 0u) << "no write came after the restore";
}

// A restore run in a child process that is killed at each boundary of the
// swap in turn: the database is whole, and it is the old one or the new one.
TEST_F(Restore, AKillAtAnyStepLeavesTheOldOrTheNewDatabase) {
  fs::path source = backup("bagus.db");
  struct Case {
    RestoreStep step;
    const char* expected;
  };
  // The rename is the dividing line: a kill after any of the three steps before it leaves "lama",
  // and a kill right after it leaves "baru".
  for (Case c : {Case{RestoreStep::TempCopied, "lama"}, Case{RestoreStep::WalDeleted, "lama"},
                 Case{RestoreStep::ShmDeleted, "lama"}, Case{RestoreStep::Renamed, "baru"}}) {
    set_marker("lama");
    // The child must find no connection of this process open on pos.db.
    { ConnectionHold closed = hold_connections(); }
    // Must stay directly before the fork. An SQLite connection may not be carried into a child
    // process, which is why the connections were closed first and the child opens its own.
    test::before_fork();
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      RestoreOptions options;
      // SIGKILL cannot be caught, so no destructor or clean-up runs in the child, much as in a
      // power cut of the process alone.
      options.after_step = [&](RestoreStep step) {
        if (step == c.step) ::raise(SIGKILL);
      };
      auto answer = restore_database(open(), folders(), OwnFiles(fx_.app()), source, 1, options);
      ::_exit(answer ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // A child that finished the restore, or failed before the chosen step, ends with an exit code
    // instead of a signal and is caught here, so a step that is never reached cannot pass
    // unnoticed.
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << static_cast<int>(c.step);
    {
      // Opened for writing first, so that SQLite can recover whatever the killed child left before
      // the marker is read through a read-only connection. Leftover copies are not checked, since
      // a killed process has no chance to remove them.
      Db db = Db::open(test::own_path(db_path()));
      EXPECT_EQ(db.query("PRAGMA integrity_check").first_text(), "ok") << static_cast<int>(c.step);
    }
    EXPECT_EQ(markers_in(db_path()), std::vector<std::string>{c.expected}) << static_cast<int>(c.step);
  }
}

}  // namespace
}  // namespace orven::db
