// The two passes of the CSV import: the practice report that leaves every
// folder and the live data as they were, the applied import with its
// snapshot and audit row, the refusals before any copy, the unexpected stop
// between the passes, a round trip through the export, and one call through
// the real bridge.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "app/actor_ticket.h"
#include "db/csv.h"
#include "test_support/app_fixture.h"
#include "test_support/log_capture.h"
#include "test_support/own_path.h"
#include "test_support/program.h"
#include "test_support/temp_dir.h"

namespace orven::test {
namespace {

namespace fs = std::filesystem;

// Ids of the users that the fixture's constructor adds; imports under the second one are refused.
constexpr std::int64_t kRunAdmin = 1;
constexpr std::int64_t kRunKasir = 2;

// Sorted because directory iteration has no fixed order. With the error code a folder that cannot
// be opened gives an empty list instead of an exception.
std::vector<std::string> folder_names(const fs::path& dir) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir, ec)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Runs the import as the command db_csv_import, the way a caller would, and looks at the outcome
// through db_, a connection of its own to the same shop. The two folder helpers show what an
// import left behind besides the data.
class CsvImportRun : public ::testing::Test {
 protected:
  CsvImportRun() : db_(fixture_.open()) {
    fixture_.add_user(kRunAdmin, 1, true);
    fixture_.add_user(kRunKasir, 2, true);
    // Made beforehand so that an empty listing later means an empty folder and not a missing one.
    fs::create_directories(backup_dir());
    fs::create_directories(tmp_dir());
  }

  fs::path backup_dir() const { return db::get_backup_dir(fixture_.app()); }
  platform::OwnPath tmp_dir() const { return *db::get_tmp_dir(fixture_.app()); }

  // Overwrites the same file on each call, so a test can run several imports in a row. The
  // defaults are the skip mode and the admin.
  Result<Json> call(std::string_view entity, const std::string& text, std::string_view mode = "skip",
                    std::int64_t actor = kRunAdmin) {
    write_file(csv_, text);
    return fixture_.run("db_csv_import",
                        Json{{"actorId", actor}, {"entity", entity}, {"path", csv_.string()}, {"mode", mode}});
  }

  // The whole database as text, to prove that nothing changed.
  std::string dump() {
    // Reads the tables that an import may touch, the audit log included, so that two dumps can be
    // compared as plain strings.
    std::string out;
    for (std::string table : {"data_produk", "data_produk_satuan", "data_satuan", "kategori", "member", "supplier",
                              "stok_masuk", "stok_batch_fifo", "audit_log"}) {
      sqlite3_stmt* stmt = nullptr;
      // Sorting by the first column keeps the order of rows equal between two dumps of the same
      // data.
      sqlite3_prepare_v2(db_.raw(), ("SELECT * FROM " + table + " ORDER BY 1").c_str(), -1, &stmt, nullptr);
      while (sqlite3_step(stmt) == SQLITE_ROW) {
        for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
          const unsigned char* cell = sqlite3_column_text(stmt, i);
          // SQLite gives a null pointer for NULL. Writing it out keeps it apart from an empty
          // text, so a change from one to the other would show.
          out += cell ? reinterpret_cast<const char*>(cell) : "NULL";
          out += "|";
        }
        out += "\n";
      }
      sqlite3_finalize(stmt);
    }
    return out;
  }

  std::int64_t count(const std::string& sql) { return db_.query(sql).single_int64(); }

  AppFixture fixture_;
  db::Db db_;
  // Declared after fixture_, since its initialiser asks the fixture for its folder.
  fs::path csv_ = fixture_.dir().path() / "impor.csv";
};

// Products with opening stock; the row at failing_at has no selling price.
std::string produk_rows(int n, int failing_at) {
  // Only some of the product columns appear; the category column is among those left out. An n of
  // 1000 with failing_at 700 leaves the price cell of P700 empty.
  std::string text = "kode_produk;nama_produk;satuan_dasar;harga_beli;harga_jual;stok_awal";
  for (int i = 0; i < n; ++i) text += fmt::format("\nP{0};Produk {0};PCS;100;{1};5", i, i == failing_at ? "" : "150");
  return text;
}

TEST_F(CsvImportRun, AFailingRowAnswersThePracticeReportAndChangesNothing) {
  db_.exec("INSERT INTO kategori (nama_kategori, urutan) VALUES ('Lama', 1)");
  // Taken after the seed row, so the later comparison covers the import alone.
  std::string before = dump();
  auto backups = folder_names(backup_dir());
  auto r = call("produk", produk_rows(1000, 700));
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(*r, (Json{{"entity", "produk"},
                      {"total_rows", 1000},
                      {"created", 999},
                      {"updated", 0},
                      {"skipped", 0},
                      {"kategori_dibuat", 1},
                      {"satuan_dibuat", 0},
                      {"error_count", 1},
                      {"errors", Json::array({Json{{"line", 702}, {"message", "Harga jual wajib diisi"}}})},
                      {"applied", false},
                      {"pre_import_backup", nullptr}}));
  EXPECT_EQ(dump(), before);
  EXPECT_EQ(folder_names(backup_dir()), backups);
  // The practice copy is removed after a failed practice too.
  EXPECT_TRUE(folder_names(tmp_dir()).empty());
}

TEST_F(CsvImportRun, ASuccessfulImportAnswersTheCountsTheSnapshotAndWritesOneAuditRow) {
  // Starts before the import so that the log lines of both passes are caught.
  LogCapture logs(fixture_.dir().path() / "logs-capture");
  db_.exec("INSERT INTO supplier (nama, alamat) VALUES ('PT Lama', 'Jl. A')");
  // PT Baru and CV Dua are new. "pt lama" matches the stored supplier in another case and is
  // updated.
  auto r = call("supplier", "nama;alamat;telepon\nPT Baru;;\npt lama;Jl. B;\nCV Dua;;0811111", "update");
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ((*r)["created"], 2);
  EXPECT_EQ((*r)["updated"], 1);
  EXPECT_EQ((*r)["applied"], true);
  std::string snapshot = (*r)["pre_import_backup"].get<std::string>();
  fs::path snap(snapshot);
  EXPECT_EQ(snap.parent_path(), backup_dir());
  EXPECT_TRUE(snap.filename().string().starts_with("pre-import-")) << snapshot;
  EXPECT_EQ(snap.extension(), ".db");
  {
    // The snapshot holds the data before the import.
    db::Db copy = db::Db::open_read_only(test::own_path(snap));
    // Only PT Lama is in it, so the snapshot was taken before the real pass wrote its rows.
    EXPECT_EQ(copy.query("SELECT COUNT(*) FROM supplier").single_int64(), 1);
  }
  EXPECT_EQ(count("SELECT COUNT(*) FROM supplier"), 3);
  auto q = db_.query(
      "SELECT user_id || '|' || tabel || '|' || ref_id || '|' || detail FROM audit_log WHERE aksi = 'csv.import'");
  ASSERT_TRUE(q.step());
  // The audit row carries the acting user, the entity and the three counts. Its ref_id is 0, as it
  // stands for the whole import and not for one record.
  EXPECT_EQ(q.text(0), "1|supplier|0|{\"created\":2,\"updated\":1,\"skipped\":0}");
  EXPECT_FALSE(q.step());
  EXPECT_TRUE(folder_names(tmp_dir()).empty());
  auto lines = logs.messages("pos_desktop_lib::db::csv_io");
  // One line for each pass. The duration varies from run to run, so only the fixed beginning and
  // end are compared.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_TRUE(lines[0].starts_with("CSV supplier: latihan 3 baris ")) << lines[0];
  EXPECT_TRUE(lines[0].ends_with(" dtk")) << lines[0];
  EXPECT_TRUE(lines[1].starts_with("CSV supplier: penerapan ")) << lines[1];
}

TEST_F(CsvImportRun, RefusalsComeBeforeAnyCopy) {
  struct Case {
    std::string entity;
    std::string text;
    std::int64_t actor;
    std::string message;
  };
  // The entity must match exactly: "Produk" is unknown although "produk" is valid. Missing columns
  // are listed together in one message, so a user can add them all at once.
  const Case cases[] = {
      {"kategori", "nama_kategori\nA", kRunKasir, "Aksi ini hanya untuk Admin"},
      {"Produk", "kode_produk\nA", kRunAdmin, "Jenis data tidak dikenal"},
      {"produk", "kode_produk;nama_produk;harga_jual\nA;B;1", kRunAdmin,
       "Kolom wajib tidak ditemukan: satuan_dasar, harga_beli. Unduh template untuk melihat format yang benar."},
  };
  for (const Case& c : cases) {
    auto r = call(c.entity, c.text, "skip", c.actor);
    ASSERT_FALSE(r) << c.entity;
    EXPECT_EQ(r.error(), c.message);
  }
  // Neither a snapshot nor a practice copy exists, so these checks ran before any copying.
  EXPECT_TRUE(folder_names(backup_dir()).empty());
  EXPECT_TRUE(folder_names(tmp_dir()).empty());
  EXPECT_EQ(count("SELECT COUNT(*) FROM kategori"), 0);

  // The file is read before the entity is looked at.
  auto missing = fixture_.run(
      "db_csv_import",
      Json{{"actorId", kRunAdmin}, {"entity", "Produk"}, {"path", fixture_.dir().path().string()}, {"mode", "skip"}});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "File tidak ditemukan");
}

TEST_F(CsvImportRun, ACashierIsRefusedBeforeThePathIsLookedAt) {
  write_file(csv_, "nama_kategori\nA");
  fs::path too_large = fixture_.dir().path() / "besar.csv";
  // One byte more than the reader accepts.
  write_file(too_large, std::string(db::kCsvReadMaxBytes + 1, 'a'));
  // A missing file, a folder, a good file and an oversized one all get the same message, so the
  // role is checked before anything about the path.
  for (const fs::path& path : {fixture_.dir().path() / "tidak-ada.csv", fixture_.dir().path(), csv_, too_large}) {
    auto r =
        fixture_.run("db_csv_import",
                     Json{{"actorId", kRunKasir}, {"entity", "kategori"}, {"path", path.string()}, {"mode", "skip"}});
    ASSERT_FALSE(r) << path;
    EXPECT_EQ(r.error(), "Aksi ini hanya untuk Admin") << path;
  }
  EXPECT_EQ(count("SELECT COUNT(*) FROM kategori"), 0);
}

TEST_F(CsvImportRun, OnlyTheExactModeUpdateUpdates) {
  db_.exec("INSERT INTO kategori (nama_kategori, urutan) VALUES ('Snack', 1)");
  // An empty, unknown or differently spelled mode is no error; it means skip. Even the space after
  // "update " is enough, so a mistyped mode cannot overwrite stored data.
  for (std::string mode : {"", "SKIP", "skip", "Update", "UPDATE", "update "}) {
    auto r = call("kategori", "nama_kategori;urutan\nSnack;5", mode);
    ASSERT_TRUE(r) << mode << ": " << r.error();
    EXPECT_EQ((*r)["skipped"], 1) << mode;
  }
  // Still the seeded position after six imports that offered 5.
  EXPECT_EQ(count("SELECT urutan FROM kategori"), 1);
  auto r = call("kategori", "nama_kategori;urutan\nSnack;5", "update");
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ((*r)["updated"], 1);
  EXPECT_EQ(count("SELECT urutan FROM kategori"), 5);
}

TEST_F(CsvImportRun, LiveDataChangedBetweenThePassesStopsTheImportAndRollsBack) {
  // A supplier that the practice copy lacks makes the real pass's creation
  // of the third row collide with it.
  db::Db live = fixture_.open();
  // The third member is a hook that runs between the passes on the live database. Its row is
  // committed on its own, outside the import's transaction.
  db::CsvImportPlaces colliding{db::get_backup_dir(fixture_.app()), tmp_dir(),
                                [](db::Db& l) { l.exec("INSERT INTO supplier (nama) VALUES ('cv dua baru')"); }};
  // The extra spaces matter. With the plain name the lookup would find the hook's row and skip it;
  // this spelling misses it, and the writer then finds the collision once it has reduced the
  // spaces to "CV Dua Baru".
  auto stop = db::import_csv(live, colliding, kRunAdmin, "supplier", "nama\nPT Satu\nCV  Dua   Baru", false);
  ASSERT_FALSE(stop);
  auto backups = folder_names(backup_dir());
  // The practice pass succeeded, so the snapshot was made and stays after the stop. The error
  // message has to name exactly this file.
  ASSERT_EQ(backups.size(), 1u);
  std::string snapshot = db::path_text(backup_dir() / backups[0]);
  EXPECT_EQ(stop.error(), fmt::format("Impor berhenti tak terduga di baris 3: Supplier \"CV Dua Baru\" sudah ada. "
                                      "Sebagian baris mungkin sudah tersimpan — pulihkan dari backup {} bila perlu.",
                                      snapshot));
  // Rolled back: only the hook's row is there, and no audit row.
  EXPECT_EQ(count("SELECT COUNT(*) FROM supplier"), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM audit_log WHERE aksi = 'csv.import'"), 0);
  EXPECT_TRUE(folder_names(tmp_dir()).empty());
}

TEST_F(CsvImportRun, ExportedProductsImportIntoAnEmptyShopAsTheSameData) {
  db_.exec(R"(
    INSERT INTO kategori (id_kategori, nama_kategori, urutan) VALUES (10, 'Minuman', 1);
    INSERT INTO data_satuan (id_satuan, nama_satuan) VALUES (50, 'BOX'), (51, 'DUS');
  )");
  auto r = call("produk",
                "kode_produk;nama_produk;kategori;merk;satuan_dasar;harga_beli;harga_jual;barcode;stok_awal;"
                "satuan_2;konversi_2;barcode_2;satuan_3;konversi_3\n"
                "AIR-1;Air;Minuman;Merk;PCS;1500;2000;899001;48;BOX;12;899012;DUS;48\n"
                "KOPI-2;\"Kopi \"\"Luwak\"\"; Asli\";;;PCS;2500,4;3000;;0;;;;;");
  ASSERT_TRUE(r) << r.error();
  ASSERT_EQ((*r)["created"], 2) << r->dump();
  fs::path exported = fixture_.dir().path() / "produk-ekspor.csv";
  db::CsvExportRequest request{"produk", exported, std::nullopt, std::nullopt, {}};
  ASSERT_TRUE(db::export_csv(db_, kRunAdmin, request));

  // A second shop with a database of its own. It has none of the categories and units seeded
  // above, so the import must create those it needs.
  AppFixture empty;
  empty.add_user(kRunAdmin, 1, true);
  r = empty.run("db_csv_import",
                Json{{"actorId", kRunAdmin}, {"entity", "produk"}, {"path", exported.string()}, {"mode", "skip"}});
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ((*r)["created"], 2);
  fs::path again = fixture_.dir().path() / "produk-lagi.csv";
  db::Db other = empty.open();
  ASSERT_TRUE(db::export_csv(other, kRunAdmin, {"produk", again, std::nullopt, std::nullopt, {}}));
  // Comparing the bytes of two exports covers each exported column without listing them here.
  EXPECT_EQ(read_file(again), read_file(exported));
  // Stock and its FIFO layer came along as the opening stock.
  EXPECT_EQ(other.query("SELECT SUM(jumlah_sisa) FROM stok_batch_fifo").single_int64(), 48);
}

TEST_F(CsvImportRun, AnExportOfGuardedTextsImportsBackIntoTheSameFile) {
  // Every free text here starts with a character the formula guard marks,
  // or with an apostrophe of its own; codes start with the one such
  // character their writers take ("-").
  db_.exec(R"(
    INSERT INTO kategori (id_kategori, nama_kategori, urutan) VALUES (10, '=Bahaya', 1), (11, '''Kutip', 2);
    INSERT INTO data_satuan (id_satuan, nama_satuan) VALUES (50, '-pak'), (51, '+dus'), (52, '@btl'), (53, '''ikat');
    INSERT INTO data_produk (id_produk, id_kategori, kode_produk, nama_produk, stok_dasar, merk) VALUES
      (100, 10, '-ABC', '+1+cmd|'' /C calc''!A0', 0, '@Merk'),
      (101, 11, '-1X', '''Kutip', 0, '-'),
      (102, 10, 'K2', '@Nama', 0, NULL),
      (103, 11, 'K3', '-Minus', 0, '''=m');
    INSERT INTO data_produk_satuan (id_produk, id_satuan, kode_produk, harga_beli, harga_jual, konversi) VALUES
      (100, 50, '-ABC', 100, 150, 1), (100, 51, '-B1', 1000, 1500, 10),
      (101, 52, '-1X', 100, 150, 1), (101, 53, '-899', 500, 700, 5),
      (102, 53, 'K2', 100, 150, 1),
      (103, 50, 'K3', 100, 150, 1);
    INSERT INTO member (kode_member, nama, alamat, telepon) VALUES
      ('-M1', '+Budi', '=Jl. A', '+628123456789'),
      ('M02', '''Sari', '@Jl. B', NULL),
      ('M03', '-Andi', '''+Jl. C', '0812345678'),
      ('M04', 'Tab', '=1+1' || char(9) || 'x', '+62812345678'),
      ('M05', 'Baris', '@Jl. G' || char(13) || char(10) || 'Lt. 2', NULL);
    INSERT INTO supplier (nama, alamat, telepon) VALUES ('=PT Satu', '-Jl. D', '+62215550101'), ('''CV Dua', '+Jl. E', NULL);
  )");
  AppFixture empty;
  empty.add_user(kRunAdmin, 1, true);
  db::Db other = empty.open();
  // Categories go first, so the products find theirs already stored with the exported positions
  // instead of creating them.
  for (std::string entity : {"kategori", "produk", "member", "supplier"}) {
    fs::path exported = fixture_.dir().path() / (entity + "-ekspor.csv");
    ASSERT_TRUE(db::export_csv(db_, kRunAdmin, {entity, exported, std::nullopt, std::nullopt, {}})) << entity;
    auto r = empty.run("db_csv_import",
                       Json{{"actorId", kRunAdmin}, {"entity", entity}, {"path", exported.string()}, {"mode", "skip"}});
    ASSERT_TRUE(r) << entity << ": " << r.error();
    // An import with failing rows still answers successfully, as a practice report. The error
    // count must therefore be checked as well.
    EXPECT_EQ((*r)["error_count"], 0) << entity << ": " << r->dump();
    fs::path again = fixture_.dir().path() / (entity + "-lagi.csv");
    ASSERT_TRUE(db::export_csv(other, kRunAdmin, {entity, again, std::nullopt, std::nullopt, {}})) << entity;
    // The second export is taken from the shop that was just filled and must equal the first byte
    // for byte.
    EXPECT_EQ(read_file(again), read_file(exported)) << entity;
  }
  // The values themselves came back, not their guarded cells.
  EXPECT_EQ(other
                .query("SELECT COUNT(*) FROM data_produk WHERE kode_produk = '-ABC' AND nama_produk = "
                       "'+1+cmd|'' /C calc''!A0' AND merk = '@Merk'")
                .single_int64(),
            1);
  // No file lists the units by themselves, so these four were created from the unit cells of the
  // product rows.
  EXPECT_EQ(other.query("SELECT COUNT(*) FROM data_satuan WHERE nama_satuan IN ('-pak', '+dus', '@btl', '''ikat')")
                .single_int64(),
            4);
  EXPECT_EQ(other
                .query("SELECT COUNT(*) FROM member WHERE kode_member = '-M1' AND nama = '+Budi' AND alamat = "
                       "'=Jl. A' AND telepon = '+628123456789'")
                .single_int64(),
            1);
  // A tab or a line break inside a guarded text came back in its place.
  EXPECT_EQ(other
                .query("SELECT COUNT(*) FROM member WHERE alamat IN ('=1+1' || char(9) || 'x', "
                       "'@Jl. G' || char(13) || char(10) || 'Lt. 2')")
                .single_int64(),
            2);
  // An apostrophe of the text's own is no guard: it stays.
  EXPECT_EQ(other.query("SELECT COUNT(*) FROM member WHERE nama = '''Sari'").single_int64(), 1);
}

TEST(CsvImportTempDatabase, TheCopyAndItsCompanionsGoAndAMissingOneIsNoError) {
  TempDir dir;
  fs::path copy = dir / "orven-csv-x.db";
  // The suffixes -wal, -shm and -journal are the files SQLite keeps beside a database. "-lain" is
  // not one of them and must stay, so removal goes by exact names and not by a common beginning.
  for (std::string suffix : {"", "-wal", "-shm", "-journal", "-lain"})
    write_file(dir / ("orven-csv-x.db" + suffix), "x");
  db::remove_temp_database(copy);
  EXPECT_EQ(folder_names(dir.path()), std::vector<std::string>{"orven-csv-x.db-lain"});
  // Nothing is left to remove now; the call must return without throwing.
  db::remove_temp_database(copy);
}

TEST(CsvImportBridge, AnAdminImportsThroughTheProgram) {
  TempDir dir;
  fs::path data = dir / "data";
  fs::path file = dir / "kategori.csv";
  // Written with the byte order mark and CRLF line ends, the form in which the export writes its
  // files.
  write_file(file, "\xEF\xBB\xBFnama_kategori;urutan\r\nSnack;1\r\nMinuman;2\r\n");
  // Runs the program on a data folder and a free port, so the request passes through the real
  // bridge and not the fixture's direct call.
  Program program(data, free_port());
  std::string admin;
  {
    // The inner block closes this connection before the request is sent.
    db::Db db = db::Db::open(test::own_path(data / "pos.db"));
    db.exec(
        "INSERT INTO users (id, name, email, password, level, is_active) VALUES (1, 'Admin', 'a@toko.test', 'x', "
        "1, 1)");
    // Loaded from the data folder that the program runs on, so that a ticket issued here for user
    // 1 is accepted there.
    app::ActorTickets tickets = app::ActorTickets::load_or_create(test::own_path(data));
    admin = tickets.issue(db, 1);
  }
  Json args = {{"actorId", 1}, {"entity", "kategori"}, {"path", file.string()}, {"mode", "skip"}};
  Answer a = program.call("db_csv_import", args.dump(), admin);
  // Asserted first, because the fields below exist only in a successful answer.
  ASSERT_EQ(a.status, 200) << a.body;
  const Json& reply = a.body;
  EXPECT_EQ(reply["created"], 2);
  EXPECT_EQ(reply["applied"], true);
  EXPECT_TRUE(fs::path(reply["pre_import_backup"].get<std::string>()).filename().string().starts_with("pre-import-"));
}

}  // namespace
}  // namespace orven::test
