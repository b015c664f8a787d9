// The practice copy of the CSV import: members, suppliers and categories get
// the whole schema with only the users and their own table filled, products
// the whole file; and the practice on the trimmed copy answers the same
// report and writes the same rows as on a whole copy.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "db/backup.h"
#include "db/csv.h"
#include "test_support/app_fixture.h"
#include "test_support/own_path.h"
#include "test_support/temp_dir.h"
#include "test_support/test_db.h"

namespace orven::test {
namespace {

namespace fs = std::filesystem;

constexpr std::int64_t kPracticeAdmin = 1;
constexpr std::int64_t kPracticeKasir = 2;

// Every row of the table in its stored order (the key's for a table without rowids).
std::vector<std::string> table_rows(db::Db& db, const std::string& table) {
  return dump_rows(db, fmt::format("SELECT * FROM \"{}\"", table));
}

std::vector<std::string> rows_of(db::Db& db, std::string_view sql) { return dump_rows(db, std::string(sql)); }

constexpr std::string_view kPracticeSchema =
    "SELECT type || '|' || name || '|' || tbl_name || '|' || sql FROM sqlite_master "
    "WHERE name NOT LIKE 'sqlite\\_%' ESCAPE '\\' ORDER BY type, name";
// A word index's shadow tables hold its own bookkeeping even when it is
// empty, so they are left out.
constexpr std::string_view kPracticeTables =
    "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' "
    "AND name NOT IN (SELECT name FROM pragma_table_list WHERE type = 'shadow') ORDER BY name";

class CsvPracticeCopy : public ::testing::Test {
 protected:
  CsvPracticeCopy() : db_(fixture_.open()) {
    fixture_.add_user(kPracticeAdmin, 1, true);
    fixture_.add_user(kPracticeKasir, 2, true);
    fs::create_directories(tmp_dir());
    // Master data with gaps in the ids and codes, and history the member,
    // supplier and category rules never read.
    db_.exec(
        "INSERT INTO kategori (id_kategori, nama_kategori, slug, urutan) VALUES (3, 'Minuman', 'minuman', 2), "
        "(9, 'Makanan', 'makanan', 1);"
        "INSERT INTO member (id_member, kode_member, nama, alamat, telepon) VALUES "
        "(4, 'MBR-000007', 'Ani', 'Jl. A', '0811'), (8, 'mbr-000012', 'Budi', NULL, NULL), "
        "(11, 'VIP-1', 'Citra', 'Jl. C', NULL);"
        "DELETE FROM member WHERE id_member = 8;"
        "INSERT INTO member (kode_member, nama) VALUES ('MBR-000002', 'Dewi');"
        "INSERT INTO supplier (id_supplier, nama, alamat, telepon) VALUES (6, 'PT Lama', 'Jl. S', '021');"
        ""
        "INSERT INTO data_produk (id_produk, kode_produk, nama_produk, id_kategori, stok_dasar, is_active) "
        "VALUES (1, 'P1', 'Kopi', 3, 10, 1);"
        "INSERT INTO penjualan (id_penjualan, total_item, total_harga, bayar, diterima, id_user, status, created_at) "
        "VALUES ('TRX-1', 1, 5000, 5000, 5000, 1, 'selesai', '2025-01-02 10:00:00');"
        "INSERT INTO audit_log (user_id, aksi, tabel, ref_id, detail) VALUES (1, 'x', 'y', '0', '{}');"
        "PRAGMA user_version = 10;");
  }

  fs::path tmp_dir() const { return *db::get_tmp_dir(fixture_.app()); }
  // The copy's path in the private folder, as the import names it.
  platform::OwnPath copy_path(std::string_view name) const {
    return test::own_path(tmp_dir()) / fmt::format("{}.db", name);
  }

  AppFixture fixture_;
  db::Db db_;
};

TEST_F(CsvPracticeCopy, TheSchemaIsWholeAndOnlyTheTablesTheRowsReadAreFilled) {
  struct Case {
    db::CsvEntity entity;
    std::vector<std::string> filled;  // empty: every table
  };
  const Case cases[] = {
      {db::CsvEntity::Member, {"member", "users"}},
      {db::CsvEntity::Supplier, {"supplier", "users"}},
      {db::CsvEntity::Kategori, {"kategori", "users"}},
      {db::CsvEntity::Produk, {}},
  };
  for (const Case& c : cases) {
    std::string name(db::csv_entity_name(c.entity));
    SCOPED_TRACE(name);
    platform::OwnPath path = copy_path(name);
    ASSERT_TRUE(db::write_csv_practice_copy(db_, c.entity, path));
    {
      db::Db copy = db::Db::open(path);
      EXPECT_EQ(rows_of(copy, kPracticeSchema), rows_of(db_, kPracticeSchema));
      EXPECT_EQ(copy.query("PRAGMA user_version").single_int64(), 10);
      EXPECT_EQ(table_rows(copy, "sqlite_sequence"), table_rows(db_, "sqlite_sequence"));
      for (const std::string& table : rows_of(db_, kPracticeTables)) {
        bool filled = c.filled.empty() || std::find(c.filled.begin(), c.filled.end(), table) != c.filled.end();
        EXPECT_EQ(table_rows(copy, table), filled ? table_rows(db_, table) : std::vector<std::string>{}) << table;
      }
      EXPECT_EQ(copy.query("PRAGMA integrity_check").first_text(), "ok");
    }
    // The history is there in the live file, so an empty table above is one the copy left out.
    EXPECT_FALSE(table_rows(db_, "penjualan").empty());
    db::remove_temp_database(path);
  }
}

TEST_F(CsvPracticeCopy, AnExistingFileIsNeverOverwritten) {
  platform::OwnPath path = copy_path("taken");
  write_file(path, "data");
  auto r = db::write_csv_practice_copy(db_, db::CsvEntity::Member, path);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), fmt::format("File {} sudah ada", path.string()));
  EXPECT_EQ(read_file(path), "data");
}

// The entity table's stored fields (not its times of writing).
std::string_view stored_fields(db::CsvEntity entity) {
  switch (entity) {
    case db::CsvEntity::Member:
      return "SELECT id_member || '|' || kode_member || '|' || nama || '|' || COALESCE(alamat, '-') || '|' || "
             "COALESCE(telepon, '-') FROM member ORDER BY id_member";
    case db::CsvEntity::Supplier:
      return "SELECT id_supplier || '|' || nama || '|' || COALESCE(alamat, '-') || '|' || COALESCE(telepon, '-') "
             "FROM supplier ORDER BY id_supplier";
    case db::CsvEntity::Kategori:
    case db::CsvEntity::Produk:
      break;
  }
  return "SELECT id_kategori || '|' || nama_kategori || '|' || slug || '|' || COALESCE(urutan, '-') FROM kategori "
         "ORDER BY id_kategori";
}

// The rows applied in a transaction that is rolled back, as the practice pass
// runs them, with the entity table's rows as they stood before the rollback.
struct PracticeOutcome {
  Json report;
  std::vector<std::string> rows;
};

PracticeOutcome practise(const platform::OwnPath& path, db::CsvEntity entity, std::string_view text, bool update,
                         std::int64_t actor) {
  db::Db copy = db::Db::open(path);
  auto parsed = db::parse_csv_file(text);
  EXPECT_TRUE(parsed);
  db::Transaction practice(copy);
  Json report = db::import_csv_rows(copy, actor, entity, *parsed, update);
  std::vector<std::string> rows = rows_of(copy, stored_fields(entity));
  practice.rollback();
  return {std::move(report), std::move(rows)};
}

TEST_F(CsvPracticeCopy, TheTrimmedCopyAnswersAsTheWholeFileDoes) {
  struct Case {
    db::CsvEntity entity;
    std::string text;
    bool update;
    std::int64_t actor;
  };
  const Case cases[] = {
      // Generated codes after the highest stored number, typed codes in any
      // case, an existing code skipped or updated, failures and a duplicate.
      {db::CsvEntity::Member,
       "kode_member;nama;alamat;telepon\n;Eka;;\nmbr-000007;Ani Baru;;0899\n;Fajar;Jl. F;\nvip-1;;;\n"
       "x;Gita;;\nNEW-01;Hadi;;\nnew-01;Hadi Lagi;;\n;Indah;;",
       false, kPracticeAdmin},
      {db::CsvEntity::Member, "kode_member;nama;alamat;telepon\nMBR-000007;Ani Baru;;0899\n;Joko;;", true,
       kPracticeAdmin},
      {db::CsvEntity::Member, "nama;alamat;telepon\nKiki;;", false, kPracticeKasir},
      {db::CsvEntity::Supplier, "nama;alamat;telepon\npt lama;Jl. B;\nCV Baru;;\n;;\nCV BARU;;", true, kPracticeAdmin},
      {db::CsvEntity::Kategori, "nama_kategori;urutan\nminuman;5\nSnack;\nSnack;1\nRokok;x", true, kPracticeAdmin},
      {db::CsvEntity::Kategori, "nama_kategori;urutan\nMakanan;5\nBumbu;2", false, kPracticeAdmin},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    platform::OwnPath whole = copy_path(fmt::format("whole-{}", n));
    platform::OwnPath trimmed = copy_path(fmt::format("trimmed-{}", n++));
    ASSERT_TRUE(db::copy_database_to_file(db_, whole));
    ASSERT_TRUE(db::write_csv_practice_copy(db_, c.entity, trimmed));
    PracticeOutcome expected = practise(whole, c.entity, c.text, c.update, c.actor);
    PracticeOutcome got = practise(trimmed, c.entity, c.text, c.update, c.actor);
    EXPECT_EQ(got.report, expected.report);
    EXPECT_EQ(got.rows, expected.rows);
    db::remove_temp_database(whole);
    db::remove_temp_database(trimmed);
  }
}

}  // namespace
}  // namespace orven::test
