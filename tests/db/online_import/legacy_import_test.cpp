/*
 * Checks the import of an online-edition SQLite file into the application's database, through the
 * command db_import_legacy_db. The fixture tests write a source file from a common schema, common
 * rows and extra SQL, run the import, and compare either its report and the stored rows, or its
 * error text and a database that must not have changed. The source has a fixed name in the work
 * folder, so a test that builds a second one removes the first. A successful import replaces the
 * users too, which decides who can act afterwards and so the order of steps in several tests. The
 * last two tests drive the running program through its bridge.
 */
#include <fmt/format.h>

#include "db/online_import/legacy_fixture.h"
#include "test_support/intake_shop.h"
#include "test_support/own_path.h"
#include "test_support/program.h"
#include "test_support/test_db.h"

namespace orven::db {
namespace {

using test::dump_rows;

// Expected both when a non-admin acts and when nobody is named as acting while the database holds
// users.
constexpr const char* kImportAdminOnly = "Aksi ini hanya untuk Admin";
// The count follows kLegacyRows: products 2, 3 and 4 have a NULL id_kategori. A change to those
// rows must change this text as well.
constexpr const char* kUmumThree = "3 produk tanpa kategori dimasukkan ke kategori 'Umum'";
// Expected when the source has users but none is both level 1 and active. In kLegacyRows, user 7
// is active at level 2 and user 8 is level 1 but inactive, so neither counts.
constexpr const char* kNoActiveAdmin =
    "Tidak ada admin aktif di data yang diimpor (level 1). Anda tidak akan bisa membuka menu admin — periksa kolom "
    "level/is_active user di sumber.";
// Expected with an active admin in the source and also with only an inactive one; a source without
// users gets kNoUsers in place of it.
constexpr const char* kRecoveryKey =
    "Recovery key admin tidak ikut diimpor. Buat yang baru lewat menu Kelola User agar lupa password tetap bisa "
    "dipulihkan.";
constexpr const char* kNoUsers = "Sumber tidak berisi user — aplikasi akan meminta setup awal (buat admin baru).";

// The tables of an online-edition file, with only the columns the tests use
// and a few the application does not have.
constexpr const char* kLegacySchema =
    "CREATE TABLE kategori (id_kategori INTEGER PRIMARY KEY, nama_kategori TEXT, slug TEXT, urutan INTEGER);"
    "CREATE TABLE data_satuan (id_satuan INTEGER PRIMARY KEY, nama_satuan TEXT, urutan INTEGER);"
    "CREATE TABLE data_produk (id_produk INTEGER PRIMARY KEY, id_kategori INTEGER, kode_produk TEXT, "
    "  nama_produk TEXT, stok_dasar INTEGER, MERK TEXT, server_path TEXT);"
    "CREATE TABLE data_produk_satuan (id INTEGER PRIMARY KEY, id_produk INTEGER, id_satuan INTEGER, konversi INTEGER);"
    "CREATE TABLE member (id_member INTEGER PRIMARY KEY, kode_member TEXT, nama TEXT);"
    "CREATE TABLE users (id INTEGER PRIMARY KEY, name TEXT, email TEXT, password TEXT, level INTEGER, "
    "  is_active INTEGER);"
    "CREATE TABLE penjualan (id_penjualan TEXT PRIMARY KEY, total_item INTEGER, total_harga INTEGER, "
    "  is_synced INTEGER);"
    "CREATE TABLE penjualan_detail (id_penjualan_detail INTEGER PRIMARY KEY, id_penjualan TEXT, id_produk INTEGER, "
    "  id_satuan INTEGER, harga_jual INTEGER, jumlah INTEGER, subtotal INTEGER, konversi_copy INTEGER, "
    "  is_synced INTEGER);"
    "CREATE TABLE point_setting (id INTEGER PRIMARY KEY, nominal_per_point INTEGER, nilai_per_point INTEGER);"
    "CREATE TABLE pembelian_detail (id_pembelian_detail INTEGER PRIMARY KEY, id_pembelian INTEGER, "
    "  id_produk INTEGER, id_satuan INTEGER, harga_beli INTEGER, jumlah INTEGER, subtotal INTEGER, "
    "  konversi_copy REAL, harga_copy REAL);"
    "CREATE TABLE x_lain (a);"
    "CREATE VIEW supplier AS SELECT a AS nama FROM x_lain;"
    "PRAGMA user_version = 8;";

constexpr const char* kLegacyRows =
    "INSERT INTO data_satuan VALUES (1, 'Biji', 1), (2, ' Dus ', 2);"
    "INSERT INTO kategori VALUES (1, ' Minuman ', 'minuman', 1);"
    "INSERT INTO data_produk VALUES (1, 1, 'A1', 'Teh', 0, 'Sosro', '/srv/a'), (2, NULL, 'A2', 'Kopi', 0, NULL, NULL),"
    "  (3, NULL, 'A3', 'Roti', 0, NULL, NULL), (4, NULL, 'A4', 'Gula', 0, NULL, NULL);"
    "INSERT INTO data_produk_satuan VALUES (1, 2, 1, 1), (2, 2, 2, 12);"
    "INSERT INTO member VALUES (1, '', 'Ani'), (2, '   ', 'Budi'), (3, ' M1 ', 'Citra');"
    "INSERT INTO users VALUES (7, 'Lama', 'l@x.id', 'h', 2, 1), (8, 'Bos', 'b@x.id', 'h', 1, 0);"
    "INSERT INTO penjualan VALUES ('J1', 2, 65001, 0);"
    "INSERT INTO penjualan_detail VALUES (1, 'J1', 2, 2, 60000, 1, 60000, NULL, 0),"
    "  (2, 'J1', 3, 2, 5000, 1, 5000, 3, 0), (3, 'J1', 4, 1, 1, 1, 1, NULL, 0);"
    // A purchase line of a purchase the file lacks the table of: no link to it
    // can be judged, and the import takes it with its warning.
    "INSERT INTO pembelian_detail VALUES (1, 7, 1, 1, 1000, 1, 1000, 1, 1000);";

// Adds to the base fixture the common source and the readers the tests use to look at the
// database, the temporary folder and the backups after an import.
class LegacyImportTest : public LegacySourceTest {
 protected:
  // The extra SQL runs after the common schema and rows in one script, so it can update those rows
  // or drop and recreate a table. The result is named pos.db each time; a test that calls this
  // again removes the earlier file first.
  fs::path full_source(const std::string& extra = "") {
    return source("pos.db", std::string(kLegacySchema) + kLegacyRows + extra);
  }
  // Gives the report as a JSON object on success and the error text as a JSON string on refusal,
  // so a test checks is_object() or compares the result directly with a message. Without an actor
  // the error is wrapped in Json to give both roads the same form.
  Json import(const fs::path& path, std::optional<std::int64_t> actor = 1) {
    if (!actor) {
      // No acting user: the command itself, as a fresh installation's first
      // run would meet it without the bridge's sign-in tier.
      Result<Json> answer = fx_.run("db_import_legacy_db", Json{{"path", path.string()}});
      return answer ? *answer : Json(answer.error());
    }
    return call(*actor, "db_import_legacy_db", {{"actorId", *actor}, {"path", path.string()}}).body;
  }
  // Opens the database anew for the query, so what is compared is what was stored and not the
  // state of an earlier connection. Each row comes back as one string, its columns joined by '|'
  // and a null written as NULL.
  std::vector<std::string> rows(const std::string& sql) {
    Db db = open();
    return dump_rows(db, sql);
  }
  // Nothing the import made is left in the private temporary folder.
  bool no_import_leftovers() const {
    // A temporary folder that was not created counts as having nothing left in it.
    if (!fs::exists(tmp())) return true;
    for (const auto& e : fs::directory_iterator(tmp())) {
      // Only names beginning with "orven-" count; other entries in the folder are ignored.
      if (e.path().filename().string().starts_with("orven-")) return false;
    }
    return true;
  }
  // The result is empty when the backup folder does not exist, so a test can ask before anything
  // has been backed up.
  std::vector<std::string> pre_import_copies() {
    std::vector<std::string> out;
    if (!fs::exists(backup_dir())) return out;
    for (const std::string& n : names_in(backup_dir())) {
      if (n.starts_with("pre-import-")) out.push_back(n);
    }
    return out;
  }
};

TEST(LegacySelect, UnitAndCategoryNamesAreTrimmedAndBlankMemberCodesBecomeNull) {
  // A special expression needs table and column to match together, with the same letter case:
  // nama_satuan under kategori, and kode_member under "Member", fall back to the plain quoted
  // column. Blank member codes must become NULL and not '', because kode_member is unique and
  // SQLite lets many NULLs stand in a unique column but only one ''.
  const std::tuple<const char*, const char*, const char*> cases[] = {
      {"data_satuan", "nama_satuan", "TRIM(nama_satuan)"},
      {"kategori", "nama_kategori", "TRIM(nama_kategori)"},
      {"member", "kode_member", "NULLIF(TRIM(kode_member), '')"},
      {"member", "nama", "\"nama\""},
      {"kategori", "nama_satuan", "\"nama_satuan\""},
      {"Member", "kode_member", "\"kode_member\""},
  };
  for (const auto& [table, column, expr] : cases) EXPECT_EQ(legacy_select_expr(table, column), expr) << table;
}

TEST_F(LegacyImportTest, TheTablesAreCopiedRepairedAndWarnedAboutInOrder) {
  {
    // Gives the database a product the source does not have. The product list further down lacks
    // LAMA, which shows that the tables are replaced and not merged.
    Db db = open();
    test::add_product(db, "LAMA", "Produk lama", 5);
  }
  fs::path file = full_source();
  Json report = import(file);
  ASSERT_TRUE(report.is_object()) << report;

  // The array is compared whole, so the order of the warnings matters too. The one broken link is
  // the purchase line naming purchase 7, whose table the source does not hold; it is counted and
  // still imported.
  EXPECT_EQ(report["warnings"],
            Json::array({kUmumThree, kNoActiveAdmin, kRecoveryKey,
                         "1 baris memiliki relasi putus (data lama tidak konsisten) — tetap diimpor"}));
  EXPECT_EQ(report["has_active_admin"], false);
  // supplier is listed although the source has a view of that name: only real tables count as
  // present. The table x_lain, which the application does not know, is not mentioned at all.
  EXPECT_EQ(report["missing_tables"], Json::array({"supplier", "promos", "promo_rules", "promo_bonuses", "point_hadiah",
                                                   "point_log", "pembelian", "stok_masuk", "stok_keluar",
                                                   "audit_harga_beli", "audit_harga_jual", "pengeluaran", "setting"}));
  // The position is fixed by the order of the report; the comparison of the table's name fails if
  // that order changes.
  Json produk = report["tables"][2];
  // Column names are matched by exact letter case. The source's MERK is therefore dropped and not
  // taken as merk, which is why merk reads NULL for 'A1' below although the source says 'Sosro'.
  EXPECT_EQ(produk, (Json{{"table", "data_produk"},
                          {"source_rows", 4},
                          {"imported", 4},
                          {"dropped_columns", Json::array({"MERK", "server_path"})}}));
  ASSERT_TRUE(report["pre_import_backup"].is_string());
  // The report gives the full path of the copy made before the import; it must lie in the backup
  // folder and be the only such copy there.
  fs::path copy = report["pre_import_backup"].get<std::string>();
  EXPECT_EQ(copy.parent_path(), backup_dir());
  EXPECT_EQ(pre_import_copies(), std::vector<std::string>{copy.filename().string()});

  EXPECT_EQ(rows("SELECT id_satuan, nama_satuan FROM data_satuan ORDER BY id_satuan"),
            (std::vector<std::string>{"1|Biji", "2|Dus"}));
  // The source holds only category 1. Umum is added under the next id, 2, and the three products
  // without a category are pointed at it.
  EXPECT_EQ(rows("SELECT id_kategori, nama_kategori, slug FROM kategori ORDER BY id_kategori"),
            (std::vector<std::string>{"1|Minuman|minuman", "2|Umum|umum"}));
  EXPECT_EQ(rows("SELECT kode_produk, id_kategori, merk FROM data_produk ORDER BY id_produk"),
            (std::vector<std::string>{"A1|1|NULL", "A2|2|NULL", "A3|2|NULL", "A4|2|NULL"}));
  EXPECT_EQ(rows("SELECT id_member, kode_member FROM member ORDER BY id_member"),
            (std::vector<std::string>{"1|NULL", "2|NULL", "3|M1"}));
  EXPECT_EQ(rows("SELECT id_penjualan_detail, konversi_copy, is_synced FROM penjualan_detail ORDER BY 1"),
            (std::vector<std::string>{"1|12|1", "2|3|1", "3|1|1"}));
  EXPECT_EQ(rows("SELECT is_synced FROM penjualan"), std::vector<std::string>{"1"});
  // The source's settings row lacked the rest: the columns' defaults fill in.
  EXPECT_EQ(rows("SELECT id, nominal_per_point, nilai_per_point, min_redeem_hadiah FROM point_setting"),
            std::vector<std::string>{"1|10000|100|50"});
  EXPECT_EQ(rows("SELECT COUNT(*) FROM audit_log"), std::vector<std::string>{"0"});
  EXPECT_TRUE(no_import_leftovers());
  // The connection was left as it was found.
  Db db = open();
  EXPECT_EQ(db.query("PRAGMA foreign_keys").single_int64(), 1);
}

TEST_F(LegacyImportTest, DefaultsFillWhatTheSourceLacks) {
  // A source with few tables and few columns. Its data_produk is empty and has no id_kategori, and
  // its only user is an active admin, so neither the category warning nor the one about a missing
  // admin is due.
  fs::path file =
      source("pos.db",
             "CREATE TABLE data_produk (id_produk INTEGER PRIMARY KEY, kode_produk TEXT, nama_produk TEXT);"
             "CREATE TABLE users (id INTEGER PRIMARY KEY, name TEXT, email TEXT, password TEXT, level "
             "INTEGER, is_active INTEGER);"
             "INSERT INTO users VALUES (3, 'Admin', 'a@x.id', 'h', 1, 1);"
             "CREATE TABLE promos (id INTEGER PRIMARY KEY, kode TEXT, nama TEXT, start_at TEXT, end_at TEXT);"
             "INSERT INTO promos VALUES (1, 'P1', 'Satu', '2024-05-01T08:30:00.000Z', '   '),"
             "  (2, 'P2', 'Dua', '2024-06-01 10:00:00', NULL);"
             "CREATE TABLE data_satuan (id_satuan INTEGER PRIMARY KEY, nama_satuan TEXT);"
             "INSERT INTO data_satuan VALUES (5, 'pcs');"
             "CREATE TABLE point_setting (id INTEGER PRIMARY KEY, nominal_per_point INTEGER);"
             "INSERT INTO point_setting VALUES (1, 2500);");
  Json report = import(file);
  ASSERT_TRUE(report.is_object()) << report;
  EXPECT_EQ(report["warnings"], Json::array({kRecoveryKey}));
  EXPECT_EQ(report["has_active_admin"], true);
  // Dates are brought to the form 'YYYY-MM-DD HH:MM:SS': the T, the milliseconds and the Z of
  // promo 1 are dropped, and its end of blanks becomes NULL. Promo 2 is already in that form and
  // stays as it is.
  EXPECT_EQ(rows("SELECT id, start_at, end_at FROM promos ORDER BY id"),
            (std::vector<std::string>{"1|2024-05-01 08:30:00|NULL", "2|2024-06-01 10:00:00|NULL"}));
  // The built-in unit collides with the source's "pcs" and is not seeded.
  EXPECT_EQ(rows("SELECT id_satuan, nama_satuan FROM data_satuan"), std::vector<std::string>{"5|pcs"});
  // The value the source does give, 2500, wins over the default of 10000.
  EXPECT_EQ(rows("SELECT nominal_per_point FROM point_setting"), std::vector<std::string>{"2500"});
  // Umum is created only when some product needs it, and this source has no products.
  EXPECT_EQ(rows("SELECT COUNT(*) FROM kategori"), std::vector<std::string>{"0"});
}

TEST_F(LegacyImportTest, ASourceWithoutUsersOrUnitsStartsFresh) {
  fs::path file = source("pos.db",
                         "CREATE TABLE data_produk (id_produk INTEGER PRIMARY KEY, kode_produk TEXT, "
                         "nama_produk TEXT, id_kategori INTEGER);");
  Json report = import(file);
  ASSERT_TRUE(report.is_object()) << report;
  // The single warning stands in place of those about the active admin and the recovery key, which
  // would say nothing useful without users.
  EXPECT_EQ(report["warnings"], Json::array({kNoUsers}));
  EXPECT_EQ(report["has_active_admin"], false);
  // With no units in the source the built-in PCS is seeded. In the test above, 'pcs' already
  // filled that name, since unit names are unique regardless of letter case.
  EXPECT_EQ(rows("SELECT id_satuan, nama_satuan FROM data_satuan"), std::vector<std::string>{"1|PCS"});
  EXPECT_EQ(rows("SELECT COUNT(*) FROM users"), std::vector<std::string>{"0"});
  // The database then has no users: the next import needs no acting user.
  Json again = import(file, std::nullopt);
  ASSERT_TRUE(again.is_object()) << again;
  // The first import left no users and no products behind, and the second one makes no copy of
  // that state.
  EXPECT_TRUE(again["pre_import_backup"].is_null());
}

TEST_F(LegacyImportTest, AFailingTableRollsEverythingBack) {
  // Both duplicates arise only from how the import stores the values. 'M1' meets ' M1 ' once that
  // is trimmed, and 'dus' meets ' Dus ' once that is trimmed and compared without regard to letter
  // case. The source file itself accepts the rows.
  const std::pair<std::string, std::string> cases[] = {
      {"INSERT INTO member VALUES (4, 'M1', 'Dobel');",
       "Gagal mengimpor tabel 'member': UNIQUE constraint failed: member.kode_member. Rapikan data di sumber (mis. "
       "duplikat) lalu coba lagi — tidak ada yang berubah."},
      {"INSERT INTO data_satuan VALUES (3, 'dus', 3);",
       "Gagal mengimpor tabel 'data_satuan': UNIQUE constraint failed: data_satuan.nama_satuan. Rapikan data di "
       "sumber (mis. duplikat) lalu coba lagi — tidak ada yang berubah."},
  };
  {
    // With a product already in the database, a rollback that restored too little would show up in
    // the comparison with the earlier state.
    Db db = open();
    test::add_product(db, "LAMA", "Produk lama", 5);
  }
  for (const auto& [extra, message] : cases) {
    // Taken anew for each case, so that a change left by one case is not blamed on the next.
    std::vector<std::string> before = everything();
    fs::remove(work() / "pos.db");
    EXPECT_EQ(import(full_source(extra)), message);
    EXPECT_EQ(everything(), before);
    EXPECT_TRUE(no_import_leftovers());
    Db db = open();
    EXPECT_EQ(db.query("PRAGMA foreign_keys").single_int64(), 1);
  }
}

TEST_F(LegacyImportTest, AValueThatTheProgramCannotReadAsItsColumnIsRefusedByPlaceAndChangesNothing) {
  // Columns of the source without a type keep whatever they were given,
  // so these hold texts that read as numbers and texts that do not.
  const std::string loose_kategori =
      "DROP TABLE kategori;"
      "CREATE TABLE kategori (id_kategori, nama_kategori TEXT, slug TEXT, urutan TEXT);"
      "INSERT INTO kategori VALUES (1, 'Minuman', 'minuman', ' 2 ');";
  // Each column is checked as the program reads it: a whole number read at
  // 32 bits must fit them, and a real column holds a number.
  const std::string diskon =
      "ALTER TABLE data_produk_satuan ADD COLUMN diskon REAL;"
      "UPDATE data_produk_satuan SET diskon = 0;";
  // Brings in two tables the common schema lacks, with valid links (promo 1, product 2), so that
  // only the value a case then changes can be the cause of refusal.
  const std::string promo =
      "CREATE TABLE promos (id INTEGER PRIMARY KEY, kode TEXT, nama TEXT, tipe TEXT, prioritas INTEGER);"
      "CREATE TABLE promo_rules (id INTEGER PRIMARY KEY, promo_id INTEGER, id_produk INTEGER, beli_qty INTEGER);"
      "INSERT INTO promos VALUES (1, 'P1', 'Promo', 'buy_get', 1);"
      "INSERT INTO promo_rules VALUES (1, 1, 2, 2);";
  struct Case {
    std::string extra;
    std::string table;
    // The row's position in its table, counted from 1, and not its id: user 8 is the second of
    // users 7 and 8, so its case expects row 2.
    int row;
    std::string column;
    // The default covers every value that cannot be read as the column's type: a fraction, a word,
    // a blob, a non-number in a real column, and a whole number too wide for a column read at 32
    // bits. Cases about ids and positions beyond their bounds name the other reason themselves.
    std::string reason = "bukan bilangan bulat";
  };
  // Several values sit just past an edge. 2147483648 is one more than a signed 32-bit number
  // holds, and 4294967296 would turn into 0 if cut to 32 bits. 9007199254740992 is one more than
  // the largest id or position accepted, and its negative is refused as well. '2,5' and '' are not
  // numbers at all. '10000000000' sorts before '2147483647' as text, so comparing texts alone
  // would let it through.
  const Case cases[] = {
      {"UPDATE penjualan SET total_harga = 65000.5;", "penjualan", 1, "total_harga"},
      {"UPDATE data_produk SET stok_dasar = 'banyak' WHERE id_produk = 3;", "data_produk", 3, "stok_dasar"},
      {"UPDATE data_produk_satuan SET konversi = x'0c' WHERE id = 2;", "data_produk_satuan", 2, "konversi"},
      {"UPDATE penjualan_detail SET jumlah = '99999999999999999999' WHERE id_penjualan_detail = 2;", "penjualan_detail",
       2, "jumlah"},
      {"UPDATE penjualan_detail SET harga_jual = 1e300 WHERE id_penjualan_detail = 3;", "penjualan_detail", 3,
       "harga_jual"},
      {"UPDATE users SET level = -9223372036854775808.0 WHERE id = 8;", "users", 2, "level"},
      {loose_kategori + "INSERT INTO kategori VALUES (2, 'Roti', 'roti', '2,5');", "kategori", 2, "urutan"},
      {loose_kategori + "INSERT INTO kategori VALUES (2, 'Roti', 'roti', '');", "kategori", 2, "urutan"},
      {loose_kategori + "INSERT INTO kategori VALUES ('K2', 'Roti', 'roti', 1);", "kategori", 2, "id_kategori"},
      {diskon + "UPDATE data_produk_satuan SET diskon = 'lima persen' WHERE id = 2;", "data_produk_satuan", 2,
       "diskon"},
      {diskon + "UPDATE data_produk_satuan SET diskon = x'05' WHERE id = 1;", "data_produk_satuan", 1, "diskon"},
      // Ids and positions are read at 64 bits, and leave room for the next
      // one within the whole numbers the page holds exactly.
      {"UPDATE kategori SET urutan = 9007199254740992;", "kategori", 1, "urutan", "di luar batas"},
      {"UPDATE data_satuan SET urutan = 9223372036854775807 WHERE id_satuan = 2;", "data_satuan", 2, "urutan",
       "di luar batas"},
      {"UPDATE data_satuan SET urutan = '-9007199254740992' WHERE id_satuan = 1;", "data_satuan", 1, "urutan",
       "di luar batas"},
      {"UPDATE penjualan SET total_item = 2147483648;", "penjualan", 1, "total_item"},
      {"UPDATE penjualan_detail SET jumlah = 4294967296.0 WHERE id_penjualan_detail = 3;", "penjualan_detail", 3,
       "jumlah"},
      {"UPDATE penjualan_detail SET id_satuan = 9223372036854775807 WHERE id_penjualan_detail = 1;", "penjualan_detail",
       1, "id_satuan", "di luar batas"},
      {"UPDATE data_produk SET id_produk = 9007199254740992 WHERE id_produk = 4;", "data_produk", 4, "id_produk",
       "di luar batas"},
      {"UPDATE member SET id_member = 9223372036854775807 WHERE id_member = 3;", "member", 3, "id_member",
       "di luar batas"},
      // A text column is compared as text in SQL: a long number that sorts
      // inside the bounds as text is still found; so is a fraction in a
      // column of another numeric affinity.
      {"DROP TABLE penjualan;"
       "CREATE TABLE penjualan (id_penjualan TEXT PRIMARY KEY, total_item TEXT, total_harga DECIMAL(12,2));"
       "INSERT INTO penjualan VALUES ('J1', '10000000000', 65000);",
       "penjualan", 1, "total_item"},
      {"DROP TABLE penjualan;"
       "CREATE TABLE penjualan (id_penjualan TEXT PRIMARY KEY, total_item TEXT, total_harga DECIMAL(12,2));"
       "INSERT INTO penjualan VALUES ('J1', '2', 65000.25);",
       "penjualan", 1, "total_harga"},
      {promo + "UPDATE promos SET prioritas = 2147483648;", "promos", 1, "prioritas"},
      {promo + "UPDATE promo_rules SET beli_qty = 99999999999;", "promo_rules", 1, "beli_qty"},
      // A place counts the table's rows in its own order, not an index's.
      {"CREATE INDEX dp_kode ON data_produk (stok_dasar, id_kategori);"
       "UPDATE data_produk SET id_kategori = 1.5 WHERE id_produk = 1;",
       "data_produk", 1, "id_kategori"},
  };
  {
    Db db = open();
    test::add_product(db, "LAMA", "Produk lama", 5);
  }
  for (const Case& c : cases) {
    std::vector<std::string> before = everything();
    auto safety_copies = pre_import_copies();
    fs::remove(work() / "pos.db");
    // The failing SQL is added to the output because several cases expect the same table, row and
    // column.
    EXPECT_EQ(import(full_source(c.extra)),
              fmt::format("Gagal mengimpor tabel '{}': baris {} kolom '{}' {}. Rapikan data di sumber (mis. "
                          "duplikat) lalu coba lagi — tidak ada yang berubah.",
                          c.table, c.row, c.column, c.reason))
        << c.extra;
    EXPECT_EQ(everything(), before) << c.extra;
    EXPECT_TRUE(no_import_leftovers());
  }
}

// A row naming a record the source holds the table of but not the record
// (a sale, a member, a product) is one no writer could have stored: refused
// by its place, as a restore refuses it.
TEST_F(LegacyImportTest, ARowNamingARecordTheSourceLacksIsRefusedByPlaceAndChangesNothing) {
  // There is no reason field here: a link to an absent record is reported in each case as out of
  // bounds, "di luar batas".
  struct Case {
    std::string extra;
    std::string table;
    int row;
    std::string column;
  };
  // The first case moves the line worth 1 to the unknown sale J9 and lowers J1's total to 65000,
  // so that the header still agrees with its remaining lines and only the link can be refused. In
  // the last case category 2 is absent from the source; that the import itself would add Umum
  // under id 2 does not make the link valid.
  const Case cases[] = {
      {"UPDATE penjualan_detail SET id_penjualan = 'J9' WHERE id_penjualan_detail = 3;"
       "UPDATE penjualan SET total_harga = 65000;",
       "penjualan_detail", 3, "id_penjualan"},
      {"ALTER TABLE penjualan ADD COLUMN id_member INTEGER; UPDATE penjualan SET id_member = 9;", "penjualan", 1,
       "id_member"},
      {"INSERT INTO data_produk_satuan VALUES (3, 9, 1, 1);", "data_produk_satuan", 3, "id_produk"},
      {"UPDATE data_produk SET id_kategori = 2 WHERE id_produk = 1;", "data_produk", 1, "id_kategori"},
  };
  {
    Db db = open();
    test::add_product(db, "LAMA", "Produk lama", 5);
  }
  for (const Case& c : cases) {
    std::vector<std::string> before = everything();
    fs::remove(work() / "pos.db");
    EXPECT_EQ(import(full_source(c.extra)),
              fmt::format("Gagal mengimpor tabel '{}': baris {} kolom '{}' di luar batas. Rapikan data di sumber (mis. "
                          "duplikat) lalu coba lagi — tidak ada yang berubah.",
                          c.table, c.row, c.column))
        << c.extra;
    EXPECT_EQ(everything(), before) << c.extra;
    EXPECT_TRUE(no_import_leftovers());
  }
}

// A sale's header is held to its lines (60,000, 5,000 and 1), less the
// points' discount where the source holds one (none where it has no such
// column), and to its kind where the source holds what was paid and whether
// on credit, as a restore holds it; a source that does not say them has its
// sales take those columns' defaults: a cash sale, nothing recorded as paid.
TEST_F(LegacyImportTest, ASaleIsHeldToItsLinesAndItsKindWhereTheSourceSaysThem) {
  // The new column is NULL until a case sets it; each case that uses it does so in the same
  // script.
  const std::string points = "ALTER TABLE penjualan ADD COLUMN potongan_point INTEGER;";
  const std::string paid =
      "ALTER TABLE penjualan ADD COLUMN bayar INTEGER; ALTER TABLE penjualan ADD COLUMN kredit INTEGER;";
  struct Case {
    std::string extra;
    std::string column;  // refused at row 1 of penjualan here; taken where empty
  };
  // The lines add up to 65001. With a discount of 1 the header must say 65000, so leaving it at
  // 65001 is refused. A discount of 70000 exceeds the lines, and the total then stops at 0 instead
  // of going negative. A cash sale must have at least its total paid, so 65000 is too little and
  // 65001 is enough; a credit sale with the full 65001 paid is refused, and one with 0 paid is
  // taken.
  const Case cases[] = {
      {"", ""},
      {"UPDATE penjualan SET total_harga = 65000;", "total_harga"},
      {points + "UPDATE penjualan SET potongan_point = 1;", "total_harga"},
      {points + "UPDATE penjualan SET potongan_point = 1, total_harga = 65000;", ""},
      {points + "UPDATE penjualan SET potongan_point = 70000, total_harga = 0;", ""},
      {paid + "UPDATE penjualan SET bayar = 65000, kredit = 0;", "bayar"},
      {paid + "UPDATE penjualan SET bayar = 65001, kredit = 0;", ""},
      {paid + "UPDATE penjualan SET bayar = 65001, kredit = 1;", "bayar"},
      {paid + "UPDATE penjualan SET bayar = 0, kredit = 1;", ""},
  };
  // A file taken is judged by the check itself on both roads, so that the
  // shop keeps the Admin who brings in the next; a file refused, by the
  // import's command, which changes nothing.
  test::IntakeRoadVerdicts roads(fx_.dir() / "vonis");
  for (const Case& c : cases) {
    fs::remove(work() / "pos.db");
    fs::path file = full_source(c.extra);
    if (c.column.empty()) {
      // Restore and import must agree that the file is acceptable; each verdict is checked on its
      // own so that the output tells which road refused it.
      auto [restore, imported] = roads.verdicts(file);
      EXPECT_TRUE(restore) << c.extra << ": " << restore.error();
      EXPECT_TRUE(imported) << c.extra << ": " << imported.error();
      continue;
    }
    std::vector<std::string> before = everything();
    EXPECT_EQ(import(file), fmt::format("Gagal mengimpor tabel 'penjualan': baris 1 kolom '{}' di luar batas. Rapikan "
                                        "data di sumber (mis. duplikat) lalu coba lagi — tidak ada yang berubah.",
                                        c.column))
        << c.extra;
    EXPECT_EQ(everything(), before) << c.extra;
  }
  fs::remove(work() / "pos.db");
  // Comes last because it is the one import here that succeeds in the fixture's own database: it
  // replaces the users with 7 and 8, of whom the only admin is inactive, and account 1 could no
  // longer act.
  ASSERT_TRUE(import(full_source()).is_object());
  // The source has none of the last three columns, so their zeros are the defaults of the
  // application's own table.
  EXPECT_EQ(rows("SELECT total_harga, potongan_point, bayar, kredit FROM penjualan"),
            std::vector<std::string>{"65001|0|0|0"});
}

TEST_F(LegacyImportTest, TextsAndRealsThatAreWholeNumbersComeInAsWholeNumbers) {
  // Columns declared without a type or as TEXT keep the odd forms as written, so the conversion is
  // the import's work: ' 2 ' is read as 2, '3.0' as 3 and '1e3' as 1000, while NULL stays NULL.
  // The sale's total keeps its value, 65001, as it still has to match its lines.
  Json report =
      import(full_source("DROP TABLE kategori;"
                         "CREATE TABLE kategori (id_kategori, nama_kategori TEXT, slug TEXT, urutan TEXT);"
                         "INSERT INTO kategori VALUES ('1', 'Minuman', 'minuman', ' 2 '), (2.0, 'Roti', 'roti', '3.0'),"
                         "  (3, 'Gula', 'gula', '1e3'), (4, 'Susu', 'susu', NULL);"
                         "UPDATE penjualan SET total_harga = 65001.0;"
                         "UPDATE data_produk SET stok_dasar = '9007199254740991.0' WHERE id_produk = 4;"));
  ASSERT_TRUE(report.is_object()) << report;
  // typeof shows how SQLite stored each value, which the value alone would not tell: a text '2'
  // and an integer 2 print the same. The ifnull is needed because joining a NULL with || makes the
  // whole string NULL.
  EXPECT_EQ(
      rows("SELECT id_kategori || ':' || typeof(id_kategori) || ':' || ifnull(urutan, '-') || ':' || "
           "typeof(urutan) FROM kategori ORDER BY id_kategori"),
      (std::vector<std::string>{"1:integer:2:integer", "2:integer:3:integer", "3:integer:1000:integer",
                                "4:integer:-:null", /* Umum, for the products without one */ "5:integer:0:integer"}));
  EXPECT_EQ(rows("SELECT typeof(total_harga) FROM penjualan"), std::vector<std::string>{"integer"});
  EXPECT_EQ(rows("SELECT stok_dasar || ':' || typeof(stok_dasar) FROM data_produk WHERE id_produk = 4"),
            std::vector<std::string>{"9007199254740991:integer"});
}

// At the edges of what the program reads, the values come in and read back.
TEST_F(LegacyImportTest, ValuesAtTheWidthTheProgramReadsThemAtComeIn) {
  const std::string diskon =
      "ALTER TABLE data_produk_satuan ADD COLUMN diskon REAL;"
      "UPDATE data_produk_satuan SET diskon = 0;";
  // Whole numbers read at 64 bits (ids and positions) at the edges the
  // writers keep (0, and the largest the page holds exactly), and a real
  // column holding a number however written, come in.
  Json report = import(full_source(diskon + "UPDATE kategori SET urutan = 9007199254740991;"
                                            "UPDATE data_satuan SET urutan = 0 WHERE id_satuan = 1;"
                                            "UPDATE data_satuan SET urutan = 4294967296 WHERE id_satuan = 2;"
                                            "UPDATE member SET id_member = 9007199254740991 WHERE id_member = 3;"
                                            "UPDATE data_produk SET id_produk = 2147483648 WHERE id_produk = 2;"
                                            "UPDATE data_produk_satuan SET id_produk = 2147483648 WHERE id_produk = 2;"
                                            "UPDATE penjualan_detail SET id_produk = 2147483648 WHERE id_produk = 2;"
                                            "UPDATE data_produk_satuan SET diskon = '2.5' WHERE id = 1;"
                                            "UPDATE data_produk_satuan SET diskon = NULL WHERE id = 2;"));
  ASSERT_TRUE(report.is_object()) << report;
  // The largest whole number accepted for a position; one more is refused in the test of
  // unreadable values.
  EXPECT_EQ(rows("SELECT urutan FROM kategori WHERE id_kategori = 1"), std::vector<std::string>{"9007199254740991"});
  // The text '2.5' must arrive as a real number. The other unit row was set to NULL, which is
  // allowed, and is left out by the condition.
  EXPECT_EQ(rows("SELECT diskon || ':' || typeof(diskon) FROM data_produk_satuan WHERE diskon IS NOT NULL"),
            std::vector<std::string>{"2.5:real"});
  // Every list that reads them answers them as they are.
  Result<Json> categories = fx_.run("db_get_kategori_all", Json{{"search", ""}});
  ASSERT_TRUE(categories) << categories.error();
  // Umum is added with position 0 and comes ahead of Minuman, whose position is the largest
  // allowed.
  EXPECT_EQ(categories->at(0)["urutan"], 0);  // Umum
  EXPECT_EQ(categories->at(1)["urutan"], 9007199254740991);
  Result<Json> units = fx_.run("db_get_satuan_all", Json{{"search", ""}});
  ASSERT_TRUE(units) << units.error();
  EXPECT_EQ(units->at(0)["urutan"], 0);
  Result<Json> members =
      fx_.run("db_get_member_paginated",
              Json{{"page", 1}, {"limit", 10}, {"search", "Citra"}, {"sortField", "nama"}, {"sortDir", "asc"}});
  ASSERT_TRUE(members) << members.error();
  // No row of the source refers to member 3, so its id could be changed alone.
  EXPECT_EQ(members->at("data").at(0)["id_member"], 9007199254740991);
  Result<Json> products = fx_.run("db_get_products_paginated", Json{{"page", 1},
                                                                    {"limit", 10},
                                                                    {"search", "Kopi"},
                                                                    {"kategori", 0},
                                                                    {"sortField", "nama_produk"},
                                                                    {"sortDir", "asc"}});
  ASSERT_TRUE(products) << products.error();
  // Product 2 was renumbered together with its unit rows and its sale line, since a row naming a
  // product the source lacks is refused. The new id is one more than a signed 32-bit number holds,
  // so a list reading it at that width could not answer it.
  EXPECT_EQ(products->at("data").at(0)["id_produk"], 2147483648);
  Result<Json> counter = fx_.run("db_query_products", Json{{"search", "Kopi"}});
  ASSERT_TRUE(counter) << counter.error();
  EXPECT_EQ(counter->at(0)["id_produk"], 2147483648);
}

// The settings row as the first-run setup writes it holds text in two
// columns declared INTEGER; a source holding it imports.
TEST_F(LegacyImportTest, ASourceWithTheFirstRunSetupsSettingsRowImports) {
  Json report = import(full_source(
      "CREATE TABLE setting (id_setting INTEGER PRIMARY KEY, nama_perusahaan TEXT, alamat TEXT, telepon TEXT, "
      "  lebar_kertas INTEGER NOT NULL DEFAULT 58, tipe_nota INTEGER NOT NULL, format_struk TEXT, path_logo TEXT, "
      "  path_kartu_member TEXT, created_at DATETIME, updated_at DATETIME);"
      "INSERT INTO setting VALUES (1, 'Toko', '', '', '80mm', 'thermal', '2baris', '', '', "
      "  '2026-01-01 10:00:00', '2026-01-01 10:00:00');"));
  ASSERT_TRUE(report.is_object()) << report;
  // SQLite keeps a text that is not a number as text even in an INTEGER column, so '80mm' and
  // 'thermal' sit in the source as written. The import must carry them over unchanged and not
  // apply the whole-number check that refuses such texts elsewhere.
  EXPECT_EQ(rows("SELECT nama_perusahaan, lebar_kertas, tipe_nota FROM setting"),
            std::vector<std::string>{"Toko|80mm|thermal"});
  // Storing the texts is not enough: the command that reads the settings must cope with them too.
  Result<Json> settings = fx_.run("db_get_all_settings", Json::object());
  EXPECT_TRUE(settings) << settings.error();
}

TEST_F(LegacyImportTest, OnlyAnAdminMayImportOverExistingUsers) {
  fs::path file = full_source();
  std::vector<std::string> before = everything();
  // Account 2 and a call without an account get the same refusal. Running without an account
  // succeeds only in a database with no users, as the test of a fresh start shows.
  EXPECT_EQ(import(file, 2), kImportAdminOnly);
  EXPECT_EQ(import(file, std::nullopt), kImportAdminOnly);
  EXPECT_EQ(import(work() / "tidak-ada.db"), "File tidak ditemukan");
  EXPECT_EQ(everything(), before);
  // All three refusals happen before the pre-import copy is made, so a rejected call leaves no
  // backup behind.
  EXPECT_TRUE(pre_import_copies().empty());
}

TEST_F(LegacyImportTest, CommittedChangesInTheSourcesLogAreImported) {
  fs::create_directories(work());
  fs::path live = work() / "live.db";
  sqlite3* raw = nullptr;
  ASSERT_EQ(sqlite3_open(live.c_str(), &raw), SQLITE_OK);
  // WAL mode writes changes to a separate log first, and wal_autocheckpoint = 0 keeps SQLite from
  // moving them into the main file by itself. The common tables and rows and the extra product A5
  // thus stay in the log.
  std::string sql = std::string("PRAGMA journal_mode = WAL; PRAGMA wal_autocheckpoint = 0;") + kLegacySchema +
                    kLegacyRows + "INSERT INTO data_produk VALUES (5, 1, 'A5', 'Susu', 0, NULL, NULL);";
  ASSERT_EQ(sqlite3_exec(raw, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(raw);
  // Copies taken while the writer still holds its log: the rows live only there.
  fs::path file = work() / "pos.db";
  fs::copy_file(live, file);
  // The log must bear the database's name followed by "-wal", or SQLite does not connect the two.
  // Both copies are taken before the writer closes, because closing the last connection normally
  // moves the log into the main file and deletes it.
  fs::copy_file(work() / "live.db-wal", work() / "pos.db-wal");
  sqlite3_close(raw);
  Json report = import(file);
  ASSERT_TRUE(report.is_object()) << report;
  // Four products from the common rows and A5; a reader that ignored the log would not find them.
  EXPECT_EQ(report["tables"][2]["imported"], 5);
  EXPECT_EQ(rows("SELECT kode_produk FROM data_produk WHERE id_produk = 5"), std::vector<std::string>{"A5"});
  EXPECT_TRUE(no_import_leftovers());
}

TEST_F(LegacyImportTest, ASecondImportReplacesTheFirstUnderANewSafetyCopy) {
  Json first = import(full_source());
  ASSERT_TRUE(first.is_object()) << first;
  fs::remove(work() / "pos.db");
  // The first import left no active admin; its inactive one is switched on so
  // that the second import has an acting administrator.
  fs::path second_file = source("pos.db", std::string(kLegacySchema) +
                                              "INSERT INTO users VALUES (8, 'Bos', 'b@x.id', 'h', 1, 1);"
                                              "INSERT INTO data_produk VALUES (9, NULL, 'Z9', 'Baru', 0, NULL, NULL);");
  {
    Db db = open();
    db.exec("UPDATE users SET is_active = 1 WHERE id = 8");
  }
  // Issued before the second import, so it belongs to the account 8 that this import replaces. The
  // new source has a user with the same id, name and email, and the ticket must still not carry
  // over to it.
  std::string old_ticket = fx_.ticket(tickets_, 8);
  Json second = import(second_file, 8);
  ASSERT_TRUE(second.is_object()) << second;
  // The imported account 8 is another account: the old one's ticket is void.
  app::Reply stale =
      dispatcher_.call(app::Call{"db_import_legacy_db", Json{{"actorId", 8}, {"path", "/x"}}, old_ticket});
  // The path given does not exist, yet the answer speaks of the session: the ticket is judged
  // before the file is looked for.
  EXPECT_EQ(stale.body, "Sesi login tidak valid. Silakan login ulang.");
  EXPECT_NE(second["pre_import_backup"], first["pre_import_backup"]);
  // The second import adds its copy beside the first one's and does not overwrite it.
  EXPECT_EQ(pre_import_copies().size(), 2u);
  EXPECT_EQ(rows("SELECT kode_produk FROM data_produk"), std::vector<std::string>{"Z9"});
  EXPECT_EQ(rows("SELECT id FROM users"), std::vector<std::string>{"8"});
  // The second source has an empty member table, and that empties the application's table: the
  // three members of the first import are gone.
  EXPECT_EQ(rows("SELECT COUNT(*) FROM member"), std::vector<std::string>{"0"});
  EXPECT_TRUE(no_import_leftovers());
}

// The real program: the preview and the import answer through its bridge.
TEST(LegacyImportBridge, ThePreviewAndTheImportAnswerThroughTheRealBridge) {
  test::TempDir dir;
  fs::path data = dir / "data";
  test::Program program(data, test::free_port());
  auto [admin, kasir] = add_bridge_users(data);
  fs::path file = dir / "pos.db";
  {
    // The inner scope ends the connection before the program is asked to read the file.
    Db db = Db::open(test::own_path(file));
    db.exec(
        "CREATE TABLE data_produk (id_produk INTEGER PRIMARY KEY, kode_produk TEXT, nama_produk TEXT);"
        "INSERT INTO data_produk VALUES (1, 'K1', 'Kopi');");
  }
  // The preview is given no actorId, so the kasir's refusal below rests on the ticket alone.
  std::string path_only = Json{{"path", file.string()}}.dump();
  test::Answer preview = program.call("db_import_legacy_preview", path_only, admin);
  ASSERT_EQ(preview.status, 200) << preview.body;
  EXPECT_EQ(preview.body["total_rows"], 1);
  EXPECT_EQ(preview.body["target_has_data"], true);
  EXPECT_EQ(program.call("db_import_legacy_preview", path_only, kasir).body, kImportAdminOnly);
  // The body names id 2 beside the kasir's ticket, as id 1 goes with the admin's, so the answer is
  // about the role and not about a mismatch between the two.
  std::string kasir_body = Json{{"actorId", 2}, {"path", file.string()}}.dump();
  test::Answer refused = program.call("db_import_legacy_db", kasir_body, kasir);
  EXPECT_EQ(refused.status, 400);
  EXPECT_EQ(refused.body, kImportAdminOnly);
  // A fractional price is refused through the bridge, before anything changes.
  fs::path fraction = dir / "pecahan.db";
  {
    // The price 1500.5 stays a fraction in the INTEGER column, because SQLite turns a real into an
    // integer there only when nothing is lost.
    Db db = Db::open(test::own_path(fraction));
    db.exec(
        "CREATE TABLE data_produk (id_produk INTEGER PRIMARY KEY, kode_produk TEXT, nama_produk TEXT);"
        "CREATE TABLE data_produk_satuan (id INTEGER PRIMARY KEY, id_produk INTEGER, id_satuan INTEGER, "
        "  harga_jual INTEGER);"
        "INSERT INTO data_produk VALUES (1, 'K1', 'Kopi');"
        "INSERT INTO data_produk_satuan VALUES (1, 1, 1, 1500.5);");
  }
  test::Answer odd =
      program.call("db_import_legacy_db", Json{{"actorId", 1}, {"path", fraction.string()}}.dump(), admin);
  EXPECT_EQ(odd.status, 400);
  EXPECT_EQ(odd.body,
            "Gagal mengimpor tabel 'data_produk_satuan': baris 1 kolom 'harga_jual' bukan bilangan bulat. Rapikan "
            "data di sumber (mis. duplikat) lalu coba lagi — tidak ada yang berubah.");
  // The successful import comes last: its source has no users, so the admin's account does not
  // outlive it. That the same ticket still works here also shows that the refused import left the
  // account in place.
  test::Answer answer =
      program.call("db_import_legacy_db", Json{{"actorId", 1}, {"path", file.string()}}.dump(), admin);
  ASSERT_EQ(answer.status, 200) << answer.body;
  // The source has no id_kategori column at all, and its one product still counts as being without
  // a category.
  EXPECT_EQ(answer.body["warnings"], Json::array({"1 produk tanpa kategori dimasukkan ke kategori 'Umum'", kNoUsers}));
}

// The real program: its own backup, made right after the first-run setup,
// is a source the import takes.
TEST(LegacyImportBridge, TheProgramsOwnBackupAfterTheFirstRunSetupImportsThroughTheRealBridge) {
  test::TempDir dir;
  fs::path data = dir / "data";
  test::Program program(data, test::free_port());
  // The setup gives the ticket and the id of the new admin; both are needed, as the calls below
  // send the id in the body and the ticket beside it.
  auto [admin, id] = test::set_up_shop(program);
  test::Answer backup = program.call("db_backup_now", Json{{"actorId", id}}.dump(), admin);
  ASSERT_EQ(backup.status, 200) << backup.body;
  fs::path source = dir / "cadangan.db";
  // The import is given a copy outside the program's data folder, not the backup file itself.
  fs::copy_file(backup.body["path"].get<std::string>(), source);
  test::Answer answer =
      program.call("db_import_legacy_db", Json{{"actorId", id}, {"path", source.string()}}.dump(), admin);
  ASSERT_EQ(answer.status, 200) << answer.body;
  // The program is still running on this database, so the test opens it for reading only.
  Db db = Db::open_read_only(test::own_path(data / "pos.db"));
  // The same texts as the first-run setup wrote, after a full round through backup and import. The
  // settings are therefore read from a file the program made itself, not from one put together by
  // hand as in the fixture test.
  EXPECT_EQ(dump_rows(db, "SELECT nama_perusahaan, lebar_kertas, tipe_nota FROM setting"),
            std::vector<std::string>{"Toko|80mm|thermal"});
}

}  // namespace
}  // namespace orven::db
