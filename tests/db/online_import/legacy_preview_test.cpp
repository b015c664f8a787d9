/*
 * Builds small SQLite and non-SQLite files and checks what the db_import_legacy_preview command
 * answers for each: a refusal text, or a JSON report of schema version, rows per table, their
 * total and two flags. The tests mostly send the command through the fixture's call() and compare
 * the reply body, which is a plain string on refusal and an object on success. One test instead
 * runs the copy, open and preview steps itself, in that order, so that it can supply an empty
 * target database.
 */
#include "db/backup.h"
#include "db/online_import/legacy_fixture.h"
#include "db/store/own_files.h"
#include "test_support/own_path.h"
#include "test_support/test_db.h"

namespace orven::db {
namespace {

using test::write_file;

constexpr const char* kLegacyAdminOnly = "Aksi ini hanya untuk Admin";

class LegacyPreviewTest : public LegacySourceTest {
 protected:
  // Returns the body alone, so a refusal and a report are compared in the same way. User 1 passes
  // the Admin check; users 2 and 0 do not.
  Json preview(const fs::path& path, std::int64_t user = 1) {
    return call(user, "db_import_legacy_preview", {{"path", path.string()}}).body;
  }
};

TEST_F(LegacyPreviewTest, AFileThatIsNoUsableSourceGetsItsMessage) {
  fs::create_directories(work());
  write_file(work() / "kosong.db", "");
  // One byte short of SQLite's 16-byte header string, whose last byte is a NUL, so this falls
  // under the length refusal even though its text matches.
  write_file(work() / "pendek.db", std::string("SQLite format 3", 15));
  // Long enough at 30 bytes to pass the length check, so it is the header comparison that refuses
  // it.
  write_file(work() / "teks.db", "ini bukan database sama sekali");
  // The explicit length 16 keeps the NUL that a plain literal would lose. With the header string
  // intact, the refusal has to come from SQLite, whose own words end the message.
  write_file(work() / "rusak.db", std::string("SQLite format 3\0", 16) + std::string(200, 'x'));
  fs::path other = source("lain.db", "CREATE TABLE catatan (x);");
  // A view by the required name does not stand in for the table.
  fs::path view = source("view.db", "CREATE TABLE x (a); CREATE VIEW data_produk AS SELECT a FROM x;");
  // Holds the required table, so the schema version is the one reason left to refuse it.
  fs::path newer = source("baru.db", "CREATE TABLE data_produk (id); PRAGMA user_version = 11;");
  const std::pair<fs::path, std::string> cases[] = {
      {work() / "tidak-ada.db", "File tidak ditemukan"},
      {work(), "File tidak ditemukan"},
      {work() / "kosong.db", "File tidak bisa dibaca / terlalu kecil — bukan file database"},
      {work() / "pendek.db", "File tidak bisa dibaca / terlalu kecil — bukan file database"},
      {work() / "teks.db", "File ini bukan database SQLite (pos.db edisi online)"},
      {work() / "rusak.db", "File sumber rusak: file is not a database"},
      {other, "Bukan database ORVEN POS (tabel 'data_produk' tidak ada)"},
      {view, "Bukan database ORVEN POS (tabel 'data_produk' tidak ada)"},
      {newer, "Sumber berasal dari versi aplikasi yang lebih baru (skema v11). Perbarui aplikasi dulu."},
  };
  for (const auto& [path, message] : cases) EXPECT_EQ(preview(path), message) << path;
}

TEST_F(LegacyPreviewTest, OnlyTheListedTablesAreCountedInListOrder) {
  // The users table is created first yet reported second, the unlisted table's row stays out of
  // the total (3 + 2 = 5), and a view named kategori is not counted as a table.
  fs::path file = source("pos.db",
                         "CREATE TABLE users (id); INSERT INTO users VALUES (1), (2);"
                         "CREATE TABLE data_produk (id); INSERT INTO data_produk VALUES (1), (2), (3);"
                         "CREATE TABLE lainnya (id); INSERT INTO lainnya VALUES (1);"
                         "CREATE TABLE x (a); CREATE VIEW kategori AS SELECT a FROM x;"
                         "PRAGMA user_version = 7;");
  EXPECT_EQ(preview(file), (Json{{"schema_version", 7},
                                 {"tables", Json::array({Json{{"table", "data_produk"}, {"rows", 3}},
                                                         Json{{"table", "users"}, {"rows", 2}}})},
                                 {"total_rows", 5},
                                 {"target_has_data", true},
                                 {"source_has_users", true}}));
}

TEST_F(LegacyPreviewTest, AnEmptyUsersTableAndAnEmptyTarget) {
  fs::path file = source("pos.db", "CREATE TABLE data_produk (id); CREATE TABLE users (id);");
  test::TestDb target;
  fs::create_directories(tmp());
  // Called step by step because the fixture's own database already holds data, while this case
  // needs an empty target.
  Result<ForeignCopy> copy = copy_legacy_source(Road::LegacyPreview, OwnFiles(fx_.app()), file, test::own_path(tmp()));
  ASSERT_TRUE(copy.ok()) << copy.error();
  Result<LegacySource> opened = open_legacy_source(std::move(copy).value());
  ASSERT_TRUE(opened.ok()) << opened.error();
  Result<LegacyPreview> got = preview_legacy_source(opened->db);
  ASSERT_TRUE(got.ok()) << got.error();
  // The preview reads the source alone, so the caller fills in this flag from the target.
  got->target_has_data = database_has_data(target.db());
  // SQLite reports user_version 0 when none was set. An existing but empty users table still gives
  // source_has_users false: rows decide, not the table.
  EXPECT_EQ(Json(*got), (Json{{"schema_version", 0},
                              {"tables", Json::array({Json{{"table", "data_produk"}, {"rows", 0}},
                                                      Json{{"table", "users"}, {"rows", 0}}})},
                              {"total_rows", 0},
                              {"target_has_data", false},
                              {"source_has_users", false}}));
  target.db().exec("INSERT INTO users (id, name, email, password, level, is_active) VALUES (9, 'a', 'a', 'x', 2, 1)");
  EXPECT_TRUE(database_has_data(target.db()));
}

// Its file is never opened with a plain descriptor, which would drop its locks.
TEST_F(LegacyPreviewTest, TheOwnDatabaseIsRefusedAndNeitherFileChanges) {
  fs::path own = data_dir() / "pos.db";
  // Taken before the call, so a refusal that still altered something shows up as a difference.
  std::vector<std::string> before = everything();
  EXPECT_EQ(preview(own), kRestoreOfLiveDatabase);
  EXPECT_EQ(everything(), before);
}

TEST_F(LegacyPreviewTest, OnlyTheAdminMayPreviewAndAPathHoldingNulIsRefused) {
  fs::path file = source("pos.db", "CREATE TABLE data_produk (id);");
  // The file is a usable source, so the user alone causes these refusals.
  EXPECT_EQ(preview(file, 2), kLegacyAdminOnly);
  EXPECT_EQ(preview(file, 0), kLegacyAdminOnly);
  // The length 8 carries the path past its NUL; without it the string would end at "/tmp/a" and
  // the check would not be reached.
  app::Reply nul = call(1, "db_import_legacy_preview", {{"path", std::string("/tmp/a\0b", 8)}});
  EXPECT_FALSE(nul.ok);
  EXPECT_EQ(nul.body, invalid_args_text("path", "db_import_legacy_preview", "path contains a NUL character"));
}

}  // namespace
}  // namespace orven::db
