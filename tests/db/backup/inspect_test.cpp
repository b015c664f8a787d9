/*
 * Builds databases and packages with known contents or known faults, inspects them, and checks the
 * answer: a schema version with counts, or a message that says why the file is refused. Most tests
 * copy the live database, edit the copy and send its path to the command as the Admin; some also
 * call the inspection functions directly, where the result is not yet JSON. Integrity faults are
 * told before tables the program does not make, which lets the tests add tables of their own to
 * damage. Many tests end by checking that the temporary folder is empty, since an inspection works
 * on a copy there.
 */
#include <functional>

#include <fmt/format.h>

#include <algorithm>

#include "db/backup/backup_fixture.h"
#include "db/backup/parts.h"
#include "db/backup_crypto.h"
#include "db/intake.h"
#include "db/schema.h"
#include "db/store/own_files.h"
#include "test_support/own_path.h"
#include "test_support/test_db.h"

namespace orven::db {
namespace {

using test::write_file;

// These texts are compared whole, so a change of wording in the program has to be repeated here.
constexpr const char* kNotFound = "File backup tidak ditemukan";
constexpr const char* kUnreadable = "File terlalu kecil / tidak bisa dibaca — bukan file database";
constexpr const char* kNotSqlite = "File ini bukan database SQLite — bukan file backup ORVEN POS";
constexpr const char* kBackupInspectNeedsPassword =
    "PERLU_KATA_SANDI: backup ini dienkripsi — masukkan kata sandi backup";

// Makes the files to inspect in a folder of its own and sends them to the command. The live
// database is only the source of the copies, so an edit made for one case does not reach the next.
class InspectBackup : public BackupTest {
 protected:
  fs::path work() const { return fx_.dir() / "periksa"; }

  // A snapshot of the live database, changed by `edit` (on a connection of its own).
  fs::path snapshot(const std::string& name, const std::function<void(Db&)>& edit = {}) {
    fs::create_directories(work());
    fs::path file = work() / name;
    {
      // The connection to the live database is closed before the copy is opened for editing.
      Db db = open();
      // EXPECT and not ASSERT, because ASSERT cannot be used in a function that returns a value.
      EXPECT_TRUE(copy_database_to_file(db, test::own_path(work()) / name).ok());
    }
    if (edit) {
      Db db = Db::open(test::own_path(file));
      // The connection closes at the end of this block, so the edit is complete in the file before
      // a caller inspects it.
      edit(db);
    }
    return file;
  }
  // A database made of `sql` alone.
  fs::path foreign(const std::string& name, const std::string& sql) {
    // No schema steps run here: the file has just the tables, rows and version that the SQL gives
    // it.
    fs::create_directories(work());
    fs::path file = work() / name;
    Db db = Db::open(test::own_path(file));
    db.exec(sql);
    return file;
  }
  // A package of the live database, with the photo folder's photos.
  fs::path package(const std::optional<std::string>& password, bool with_media = true) {
    // The third service is a stub that accepts whatever it is given, so that step cannot make a
    // package fail here.
    PackageServices services{*get_tmp_dir(fx_.app()), copy_database_to_file, [](const std::string&) { return ok(); },
                             std::make_shared<const OwnFiles>(fx_.app())};
    BackupName name = BackupName::take(work(), kManualPrefix, kPackageSuffix);
    auto path = write_backup_package(open(), get_media_dir(fx_.app()) / "produk", name, "1.0.0",
                                     PackOptions{password, 1000, with_media}, services);
    EXPECT_TRUE(path.ok()) << path.error();
    return *path;
  }
  // Success gives an object and a refusal gives a string, so a test can compare either one
  // directly. A null password leaves the key out, which is a different request from sending an
  // empty one.
  Json inspect(const fs::path& path, const Json& password = nullptr) {
    Json args{{"path", path.string()}};
    if (!password.is_null()) args["password"] = password;
    return admin("db_inspect_backup", args);
  }
};

// The six counts of a plain file, in their fixed order.
Json plain_counts(std::int64_t users, std::int64_t member = 0) {
  // Users and members are parameters because tests add rows to them. The order matters, as JSON
  // arrays are compared element by element. A package has a seventh entry, foto_produk, which its
  // tests append.
  return Json::array({Json::array({"users", users}), Json::array({"data_produk", 0}), Json::array({"member", member}),
                      Json::array({"supplier", 0}), Json::array({"penjualan", 0}), Json::array({"pembelian", 0})});
}

TEST_F(InspectBackup, EachKindOfBadFileGetsItsOwnMessage) {
  // A folder with a database's name is answered like a missing file.
  fs::create_directories(work() / "folder.db");
  // Ten bytes cannot hold the 16-byte SQLite header, while the next file has exactly 16 bytes and
  // fails on what they say.
  write_file(work() / "sepuluh.db", "0123456789");
  write_file(work() / "lain.db", "0123456789abcdef");
  // The header is right, the rest is no database.
  write_file(work() / "rusak.db", std::string("SQLite format 3\0", 16) + std::string(1024, 'x'));
  // One above version 10, the newest this program knows.
  fs::path newer = snapshot("baru.db", [](Db& db) { db.exec("PRAGMA user_version = 11"); });
  // The message names the first missing table in the order users, penjualan, sync_metadata. This
  // file lacks all three and is refused for users; the next lacks the last two and is refused for
  // penjualan.
  fs::path no_users = foreign("lain-aplikasi.db", "CREATE TABLE catatan (a); CREATE TABLE data_produk (a);");
  fs::path no_sales = foreign("tanpa-penjualan.db", "CREATE TABLE users (a); CREATE TABLE data_produk (a);");
  fs::path no_metadata =
      foreign("tanpa-metadata.db", "CREATE TABLE users (a); CREATE TABLE data_produk (a); CREATE TABLE penjualan (a);");
  // A view does not stand in for a required table.
  fs::path sales_view = foreign("penjualan-view.db",
                                "CREATE TABLE users (a); CREATE TABLE data_produk (a); "
                                "CREATE VIEW penjualan AS SELECT 1 AS a; CREATE TABLE sync_metadata (a);");

  const std::pair<fs::path, std::string> cases[] = {
      {work() / "tidak-ada.db", kNotFound},
      {work() / "folder.db", kNotFound},
      {work() / "sepuluh.db", kUnreadable},
      {work() / "lain.db", kNotSqlite},
      {newer,
       "Backup ini berasal dari versi aplikasi yang lebih baru (skema v11, aplikasi ini mengenal sampai v10). "
       "Perbarui aplikasi terlebih dahulu."},
      {no_users, "Bukan backup ORVEN POS (tabel 'users' tidak ada)"},
      {no_sales, "Bukan backup ORVEN POS (tabel 'penjualan' tidak ada)"},
      {no_metadata, "Bukan backup ORVEN POS (tabel 'sync_metadata' tidak ada)"},
      {sales_view, "Bukan backup ORVEN POS (tabel 'penjualan' tidak ada)"},
  };
  for (const auto& [path, message] : cases) {
    // Checked on the function and again through the command, which has to pass the message on
    // unchanged.
    auto result = inspect_backup_file(path, test::own_path(tmp()), OwnFiles(fx_.app()));
    ASSERT_FALSE(result.ok()) << path;
    EXPECT_EQ(result.error(), message) << path;
    EXPECT_EQ(inspect(path), message) << path;
  }
  // Kept out of the table because the message ends in SQLite's own reason, so only its start is
  // fixed.
  auto damaged = inspect_backup_file(work() / "rusak.db", test::own_path(tmp()), OwnFiles(fx_.app()));
  ASSERT_FALSE(damaged.ok());
  EXPECT_TRUE(damaged.error().starts_with("File backup rusak: ")) << damaged.error();
}

// A schema SQLite cannot make sense of is a damaged backup, on inspection
// and restore alike, never a copy that failed on the disk.
TEST_F(InspectBackup, ASchemaSqliteCannotReadIsADamagedBackup) {
  fs::path file = snapshot("skema-rusak.db", [](Db& db) {
    db.exec("CREATE TABLE t (a TEXT); CREATE INDEX t_a ON t (a);");
    // Read before the edit and written back one higher afterwards: a changed schema version makes
    // connections drop the schema they hold and parse the edited text.
    std::int64_t version = db.query("PRAGMA schema_version").single_int64();
    // SQLite refuses a direct write to sqlite_master unless this is on.
    db.exec("PRAGMA writable_schema = ON");
    // The index now names a column the table lacks, so parsing the schema fails before a query can
    // run.
    db.exec("UPDATE sqlite_master SET sql = 'CREATE INDEX t_a ON t (tidak_ada)' WHERE name = 't_a'");
    db.exec("PRAGMA schema_version = " + std::to_string(version + 1));
    db.exec("PRAGMA writable_schema = OFF");
  });
  const std::string damaged = "File backup rusak: malformed database schema (t_a) - no such column: tidak_ada";
  EXPECT_EQ(inspect(file), damaged);
  // The restore has to give the same text, not one about a failed copy.
  EXPECT_EQ(admin("db_restore_backup", {{"actorId", 1}, {"path", file.string()}}), damaged);
  EXPECT_TRUE(tmp_is_clean());
}

TEST_F(InspectBackup, AFailingIntegrityCheckAnswersItsFirstRow) {
  fs::path file = snapshot("rusak.db", [](Db& db) {
    // An index whose schema row is gone leaves its pages unused.
    db.exec("CREATE TABLE t (a TEXT); CREATE INDEX t_a ON t (a); BEGIN;");
    // The rows go in inside the one transaction begun above, and there are enough of them to
    // spread the index over many pages.
    for (int i = 0; i < 2000; ++i) db.query("INSERT INTO t VALUES (?1)").bind(1, std::to_string(i)).run();
    db.exec("COMMIT");
    std::int64_t version = db.query("PRAGMA schema_version").single_int64();
    db.exec("PRAGMA writable_schema = ON");
    // Removes the index from the schema but not from the file, so nothing refers to its pages any
    // more.
    db.exec("DELETE FROM sqlite_master WHERE name = 't_a'");
    db.exec("PRAGMA schema_version = " + std::to_string(version + 1));
    db.exec("PRAGMA writable_schema = OFF");
  });
  auto result = inspect_backup_file(file, test::own_path(tmp()), OwnFiles(fx_.app()));
  ASSERT_FALSE(result.ok());
  // SQLite puts several lines into one row, which is why the expected start contains a line break.
  // The page number after it is left open.
  EXPECT_TRUE(result.error().starts_with("File backup rusak (integrity_check: *** in database main ***\nPage "))
      << result.error();
}

// The integrity check runs in pieces on several connections: each kind of
// fault SQLite's single check finds, in whichever table it lies, is found and
// named by the same first row of its report.
TEST_F(InspectBackup, EachFaultTheSingleIntegrityCheckFindsIsNamedAlike) {
  // Tables of their own beside the program's, each then given a schema text
  // its rows break.
  const std::string tables =
      "CREATE TABLE zz_a (x INTEGER, y TEXT); CREATE INDEX zz_a_y ON zz_a (y); "
      "CREATE TABLE zz_b (x INTEGER, y TEXT); CREATE INDEX zz_b_x ON zz_b (x); "
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
      "INSERT INTO zz_a SELECT i, 'baris ' || i FROM n; "
      "INSERT INTO zz_b SELECT x % 7, NULL FROM zz_a; "
      // A table long enough to be checked in parts, an index or two in each.
      "CREATE TABLE zz_c (x INTEGER, y INTEGER, z TEXT, w TEXT); CREATE INDEX zz_c_1 ON zz_c (x); "
      "CREATE INDEX zz_c_2 ON zz_c (y); CREATE INDEX zz_c_3 ON zz_c (z); CREATE INDEX zz_c_4 ON zz_c (w, x); "
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20000) "
      "INSERT INTO zz_c SELECT i, i % 100, 'z' || i, 'w' || (i % 7) FROM n;";
  // Changes what the schema says about a table or index while the stored pages stay as they were,
  // so the two contradict each other. The name and the text are bound as values, so quotes in them
  // need no escaping.
  auto rewrite = [](Db& db, const std::string& name, const std::string& sql) {
    std::int64_t version = db.query("PRAGMA schema_version").single_int64();
    db.exec("PRAGMA writable_schema = ON");
    db.query("UPDATE sqlite_master SET sql = ?1 WHERE name = ?2").bind_all(sql, name).run();
    db.exec("PRAGMA schema_version = " + std::to_string(version + 1));
    db.exec("PRAGMA writable_schema = OFF");
  };
  struct Case {
    std::string what;
    std::function<void(Db&)> edit;
  };
  // The data is chosen so that each new text is false. zz_b holds 3,000 rows with x % 7, just
  // seven different values, and NULL in every y. In zz_c the value i % 100 occurs 200 times over
  // 20,000 rows. The indexes on y and z hold text, but are said to hold the integer x.
  const Case cases[] = {
      {"an index that does not hold its table's rows",
       [&](Db& db) { rewrite(db, "zz_a_y", "CREATE INDEX zz_a_y ON zz_a (x)"); }},
      {"a UNIQUE index over equal values",
       [&](Db& db) { rewrite(db, "zz_b_x", "CREATE UNIQUE INDEX zz_b_x ON zz_b (x)"); }},
      {"an index of a table checked in parts that does not hold its rows",
       [&](Db& db) { rewrite(db, "zz_c_3", "CREATE INDEX zz_c_3 ON zz_c (x)"); }},
      {"a UNIQUE index of a table checked in parts over equal values",
       [&](Db& db) { rewrite(db, "zz_c_2", "CREATE UNIQUE INDEX zz_c_2 ON zz_c (y)"); }},
      {"NULL in a NOT NULL column",
       [&](Db& db) { rewrite(db, "zz_b", "CREATE TABLE zz_b (x INTEGER, y TEXT NOT NULL)"); }},
      {"pages of an index no schema row names",
       [&](Db& db) {
         // No text is rewritten here: the schema row goes away and the pages of the index stay, as
         // in the test before this one.
         db.exec("PRAGMA writable_schema = ON");
         std::int64_t version = db.query("PRAGMA schema_version").single_int64();
         db.exec("DELETE FROM sqlite_master WHERE name = 'zz_a_y'");
         db.exec("PRAGMA schema_version = " + std::to_string(version + 1));
         db.exec("PRAGMA writable_schema = OFF");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The sound tables are filled first and the fault is made afterwards, so SQLite accepts the
    // rows under the original schema.
    fs::path file = snapshot("rusak.db", [&](Db& db) {
      db.exec(tables);
      c.edit(db);
    });
    // SQLite's own report on the same file is the expected value, so no page or row number has to
    // be written into the test.
    std::optional<std::string> single;
    {
      Db db = Db::open_read_only(test::own_path(file));
      single = db.query("PRAGMA integrity_check").first_text();
    }
    // If the edit had done no harm, the comparison below would prove nothing.
    ASSERT_NE(single, "ok") << "the case's file is damaged";
    auto result = inspect_backup_file(file, test::own_path(tmp()), OwnFiles(fx_.app()));
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), "File backup rusak (integrity_check: " + single.value_or("") + ")");
    // The next case makes its snapshot under the same name.
    fs::remove(file);
  }
  // The same tables unbroken pass the check and fail only as tables the
  // program does not make.
  fs::path sound = snapshot("utuh.db", [&](Db& db) { db.exec(tables); });
  // Being refused for zz_a shows that the integrity check came first and found nothing, so the
  // faults above come from the edits and not from the tables.
  EXPECT_EQ(inspect(sound), "Bukan backup ORVEN POS (tabel 'zz_a' tidak dibuat oleh aplikasi ini)");
}

// A table checked in parts is read on connections that see only some of its
// indexes, through a schema changed in a transaction never committed: the
// file is left as it was, byte for byte, and whole.
TEST_F(InspectBackup, CheckingATableInPartsLeavesTheFileAsItWas) {
  fs::path file = snapshot("utuh.db", [](Db& db) {
    // 20,000 rows with three indexes, the same number of rows as the table checked in parts in the
    // test above.
    db.exec(
        "CREATE TABLE zz_c (x INTEGER, y INTEGER, z TEXT); CREATE INDEX zz_c_1 ON zz_c (x); "
        "CREATE INDEX zz_c_2 ON zz_c (y); CREATE INDEX zz_c_3 ON zz_c (z, y); "
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20000) "
        "INSERT INTO zz_c SELECT i, i % 100, 'z' || i FROM n;");
  });
  std::string before = test::read_file(file);
  {
    // The block closes this connection before the bytes are compared, so that whatever closing it
    // writes is compared as well.
    Result<Db> db = open_mapped_copy(test::own_path(file));
    ASSERT_TRUE(db.ok()) << db.error();
    // An empty optional means that no problem was found.
    EXPECT_EQ(integrity_problem(*db, test::own_path(file), {}), std::nullopt);
  }
  // EXPECT_TRUE on the comparison keeps a failure short; EXPECT_EQ would print both database
  // files.
  EXPECT_TRUE(test::read_file(file) == before) << "the file changed";
  Db db = Db::open_read_only(test::own_path(file));
  EXPECT_EQ(db.query("PRAGMA integrity_check").first_text(), "ok");
  // A connection that hid some indexes and then committed would leave fewer than three here.
  EXPECT_EQ(db.query("SELECT COUNT(*) FROM pragma_index_list('zz_c')").single_int64(), 3);
  for (const char* leftover : {"-journal", "-wal"}) EXPECT_FALSE(fs::exists(file.string() + leftover)) << leftover;
}

// The intake check's tables run in pieces, the largest first; the refusal
// told is still the first in the check's order.
TEST_F(InspectBackup, TheIntakeRefusalToldIsTheFirstInTheChecksOrder) {
  std::vector<std::string_view> order = intake_tables();
  // Gives a table's position in the check's order, or order.size() when it is not listed. The two
  // assertions below rule that out, since a missing table would make the comparison of positions
  // meaningless.
  auto place = [&](std::string_view table) { return std::find(order.begin(), order.end(), table) - order.begin(); };
  ASSERT_LT(place("kategori"), static_cast<std::ptrdiff_t>(order.size()));
  ASSERT_LT(place("supplier"), static_cast<std::ptrdiff_t>(order.size()));
  bool kategori_first = place("kategori") < place("supplier");
  // The later table is the larger, so its piece starts first.
  std::string later = kategori_first ? "supplier" : "kategori";
  // Both tables get one bad row, so either could be refused. The 5,000 rows added to the later
  // table make its piece the first to start, and a check that told the first refusal to arrive
  // would probably name the wrong table.
  fs::path file = snapshot("dua.db", [&](Db& db) {
    // char(7) and char(27) are control characters, which the intake check refuses in names.
    db.exec("INSERT INTO kategori (nama_kategori) VALUES ('Minum' || char(7))");
    db.exec("INSERT INTO supplier (nama) VALUES ('Sumber' || char(27) || 'Jaya')");
    std::string column = later == "supplier" ? "nama" : "nama_kategori";
    db.exec(
        fmt::format("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 5000) "
                    "INSERT INTO {} ({}) SELECT 'Baris ' || i FROM n",
                    later, column));
  });
  // The copy starts with the live rows and the bad row is the first one added, so its number is
  // the live count plus one: with 0 live rows it is row 1. The live database was not edited and
  // can still be counted here.
  std::int64_t kategori_row = open().query("SELECT COUNT(*) FROM kategori").single_int64() + 1;
  std::int64_t supplier_row = open().query("SELECT COUNT(*) FROM supplier").single_int64() + 1;
  std::string expected =
      kategori_first ? fmt::format(
                           "Gagal memulihkan tabel 'kategori': baris {} kolom 'nama_kategori' tidak boleh berisi "
                           "karakter kontrol. Backup ini tidak dipakai — tidak ada yang berubah.",
                           kategori_row)
                     : fmt::format(
                           "Gagal memulihkan tabel 'supplier': baris {} kolom 'nama' tidak boleh berisi karakter "
                           "kontrol. Backup ini tidak dipakai — tidak ada yang berubah.",
                           supplier_row);
  EXPECT_EQ(inspect(file), expected);
}

TEST_F(InspectBackup, APlainFileAnswersItsVersionAndSixCountsInOrder) {
  // Added before the snapshot, so the expected counts are the fixture's two users and this one
  // member.
  open().exec("INSERT INTO member (kode_member, nama) VALUES ('M1', 'Budi')");
  fs::path current = snapshot("kini.db");
  EXPECT_EQ(inspect(current), (Json{{"schema_version", 10}, {"counts", plain_counts(2, 1)}}));

  // An older schema the steps made counts what it holds.
  fs::path older = work() / "v4.db";
  {
    Db db = Db::open(test::own_path(older));
    // The steps stop at version 4, so the file has the tables of that version and the program has
    // to count them without migrating further.
    migrate_to(db, 4);
    // Three users, unlike the live database's two, so the count must come from the inspected file.
    db.exec(
        "INSERT INTO users (id, name, email, password, level, is_active) VALUES "
        "(1, 'a', 'a@toko.id', 'x', 1, 1), (2, 'b', 'b@toko.id', 'x', 2, 1), (3, 'c', 'c@toko.id', 'x', 2, 1)");
  }
  EXPECT_EQ(inspect(older), (Json{{"schema_version", 4}, {"counts", plain_counts(3)}}));
  // Tables of the right names with other columns are no backup, at any version.
  const std::string four_tables =
      "CREATE TABLE users (a); INSERT INTO users VALUES (1), (2), (3); "
      "CREATE TABLE data_produk (a); CREATE TABLE penjualan (a); CREATE TABLE sync_metadata (a); ";
  // Both files have the four required tables and get past the test for missing ones; the refusal
  // comes from the columns. Version -1 belongs to no schema step and is refused with the same
  // text.
  for (const char* version : {"-1", "4"}) {
    fs::path bare = foreign(std::string("minimal") + version + ".db", four_tables + "PRAGMA user_version = " + version);
    EXPECT_EQ(inspect(bare), "Bukan backup ORVEN POS (tabel 'users' tidak dibuat oleh aplikasi ini)") << version;
  }
  // The inspected file is read, never written, and its copy is gone.
  EXPECT_EQ(names_in(work()), (std::vector<std::string>{"kini.db", "minimal-1.db", "minimal4.db", "v4.db"}));
  EXPECT_TRUE(tmp_is_clean());
}

// A trigger, view or index that the program's steps at the file's version and
// its start-up do not make, by name and text, is refused by name; one of the
// start-up's own of another text passes (the start-up makes it anew).
TEST_F(InspectBackup, ATriggerViewOrIndexTheProgramDoesNotMakeIsRefusedByName) {
  // The SQL is run on a copy of the live database and is the one thing that sets it apart from a
  // file that passes.
  struct Case {
    std::string what;
    std::string sql;
    std::string message;  // empty: the file passes
  };
  // Objects are compared by name and text with what the file's version should have. With
  // user_version set to 1, even the program's own users table no longer matches and is the first
  // to be refused. The last two cases change objects on the search tables that the start-up
  // builds, so their text does not matter. The trigger with the unknown function can be stored
  // because SQLite looks the function up only when the trigger's program is prepared.
  const Case cases[] = {
      {"a trigger that stores every sale as 1",
       "CREATE TRIGGER jual_murah AFTER INSERT ON penjualan BEGIN "
       "UPDATE penjualan SET total_harga = 1 WHERE id_penjualan = NEW.id_penjualan; END",
       "Bukan backup ORVEN POS (trigger 'jual_murah' tidak dibuat oleh aplikasi ini)"},
      {"a trigger that empties the audit log",
       "CREATE TRIGGER hapus_jejak AFTER INSERT ON audit_log BEGIN DELETE FROM audit_log; END",
       "Bukan backup ORVEN POS (trigger 'hapus_jejak' tidak dibuat oleh aplikasi ini)"},
      {"a trigger calling a function the program lacks",
       "CREATE TRIGGER fungsi_asing BEFORE INSERT ON penjualan BEGIN SELECT fungsi_tak_ada(NEW.id_penjualan); END",
       "Bukan backup ORVEN POS (trigger 'fungsi_asing' tidak dibuat oleh aplikasi ini)"},
      {"a view", "CREATE VIEW ringkasan AS SELECT * FROM users",
       "Bukan backup ORVEN POS (view 'ringkasan' tidak dibuat oleh aplikasi ini)"},
      {"an index", "CREATE INDEX idx_asing ON users (name)",
       "Bukan backup ORVEN POS (indeks 'idx_asing' tidak dibuat oleh aplikasi ini)"},
      {"an index of the schema steps with another text",
       "DROP INDEX idx_penjualan_created; CREATE INDEX idx_penjualan_created ON penjualan (total_harga)",
       "Bukan backup ORVEN POS (indeks 'idx_penjualan_created' tidak dibuat oleh aplikasi ini)"},
      {"a file of a later version that says an earlier one", "PRAGMA user_version = 1",
       "Bukan backup ORVEN POS (tabel 'users' tidak dibuat oleh aplikasi ini)"},
      {"a derived index with another text",
       "DROP INDEX idx_cari_produk_urut; CREATE INDEX idx_cari_produk_urut ON cari_produk (nama)", ""},
      {"a derived trigger with another text",
       "DROP TRIGGER cari_produk_baru; CREATE TRIGGER cari_produk_baru AFTER INSERT ON data_produk BEGIN "
       "SELECT 1; END",
       ""},
  };
  for (const Case& c : cases) {
    fs::path file = snapshot("asing.db", [&](Db& db) { db.exec(c.sql); });
    Json answer = inspect(file);
    // A file that passes answers an object, so its version is checked in place of a message.
    if (c.message.empty()) {
      EXPECT_EQ(answer["schema_version"], 10) << c.what << ": " << answer;
    } else {
      EXPECT_EQ(answer, c.message) << c.what;
    }
    EXPECT_TRUE(tmp_is_clean()) << c.what;
    fs::remove(file);
  }
}

TEST_F(InspectBackup, APackageIsUnpackedInspectedAndCountsItsPhotos) {
  fs::create_directories(get_media_dir(fx_.app()) / "produk");
  write_file(get_media_dir(fx_.app()) / "produk" / "a.jpg", "foto-a");
  write_file(get_media_dir(fx_.app()) / "produk" / "b.png", "foto-b");
  {
    // Closed before the package is made, so the rows naming the photos are committed and no longer
    // held by this connection.
    Db db = open();
    test::name_photos(db, {"a.jpg", "b.png"});
  }
  fs::path plain = package(std::nullopt);
  // Starts from the six plain counts. Naming two photos made two products, so data_produk becomes
  // 2, and the photo count follows as the seventh entry.
  Json counts = plain_counts(2);
  counts[1] = Json::array({"data_produk", 2});
  counts.push_back(Json::array({"foto_produk", 2}));
  const Json expected{{"schema_version", 10}, {"counts", counts}};
  EXPECT_EQ(inspect(plain), expected);
  // The extension in capitals takes the package road as well.
  fs::path capitals = work() / "SALINAN.ORVENBAK";
  fs::copy_file(plain, capitals);
  // An empty password on a package that is not encrypted changes nothing in the answer.
  EXPECT_EQ(inspect(capitals, ""), expected);
  // A package under a database name takes the plain road and fails its header test.
  fs::path renamed = work() / "paket.db";
  fs::copy_file(plain, renamed);
  // The road is chosen by the file name, not by the contents, so a sound package is judged as a
  // database here and refused.
  EXPECT_EQ(inspect(renamed), kNotSqlite);
  EXPECT_TRUE(tmp_is_clean());

  fs::remove(plain);
  fs::path without_photos = package(std::nullopt, false);
  // The photo entry is still there with 0, so the list has the same length with and without
  // photos.
  EXPECT_EQ(inspect(without_photos)["counts"].back(), Json::array({"foto_produk", 0}));
  EXPECT_TRUE(tmp_is_clean());
}

TEST_F(InspectBackup, AnEncryptedPackageAsksForItsPasswordAndAnEmptyOneIsNone) {
  fs::path sealed = package("kata-sandi-toko");
  // A missing password and an empty one get the same request, so a caller can first ask without
  // one and then prompt for it.
  EXPECT_EQ(inspect(sealed), kBackupInspectNeedsPassword);
  EXPECT_EQ(inspect(sealed, ""), kBackupInspectNeedsPassword);
  // The text leaves open whether the password or the file is at fault.
  EXPECT_EQ(inspect(sealed, "kata-sandi-lain"), "Kata sandi salah, atau berkas backup rusak");
  Json opened = inspect(sealed, "kata-sandi-toko");
  // A refusal would be a string, and the lookups by key below need an object.
  ASSERT_TRUE(opened.is_object()) << opened;
  // Six table counts and the photo count.
  EXPECT_EQ(opened["counts"].size(), 7u);
  EXPECT_EQ(opened["counts"][0], Json::array({"users", 2}));
  EXPECT_TRUE(tmp_is_clean());
  // The same inspection that a restore repeats, straight on the package.
  auto direct =
      inspect_backup_package(sealed, std::string("kata-sandi-toko"), test::own_path(tmp()), OwnFiles(fx_.app()));
  ASSERT_TRUE(direct.ok()) << direct.error();
  EXPECT_EQ(direct->counts.back().first, "foto_produk");
  EXPECT_TRUE(tmp_is_clean());
}

TEST_F(InspectBackup, OnlyTheAdministratorMayInspectAndAPathWithNulIsInvalid) {
  fs::path current = snapshot("kini.db");
  app::Reply kasir = call(2, "db_inspect_backup", {{"path", current.string()}});
  EXPECT_FALSE(kasir.ok);
  EXPECT_EQ(kasir.body, "Aksi ini hanya untuk Admin");
  // User 0 sends no ticket at all. Only the refusal is checked here, not its wording.
  app::Reply nobody = call(0, "db_inspect_backup", {{"path", current.string()}});
  EXPECT_FALSE(nobody.ok);

  // The length 11 counts the NUL and the five characters after it wholly: six for "/tmp/a", one
  // for the NUL, four for "b.db".
  app::Reply nul = call(1, "db_inspect_backup", {{"path", std::string("/tmp/a\0b.db", 11)}});
  EXPECT_FALSE(nul.ok);
  EXPECT_EQ(nul.body, invalid_args_text("path", "db_inspect_backup", "path contains a NUL character"));
}

}  // namespace
}  // namespace orven::db
