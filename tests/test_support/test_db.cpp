/*
 * Opens a migrated database in a temporary folder for each test and offers helpers that add
 * products and turn table contents into text. The dumps give one string per row in a fixed order,
 * so two states of a database can be compared as plain vectors.
 */
#include "test_support/test_db.h"

#include <fmt/format.h>

#include <stdexcept>

#include "db/schema.h"
#include "test_support/own_path.h"
#include "test_support/schema_template.h"

namespace orven::test {

namespace {

// Puts the template where the connection is to open it.
std::filesystem::path copied_test_db_schema(const std::filesystem::path& file) {
  // Returns the path so that the copy can run as an initializer: the file must be in place before
  // db_ opens it, as opening comes before the migration call.
  copy_schema_template(SchemaTemplate::Migrated, file);
  return file;
}

}  // namespace

// The runner still runs on the copy (finding nothing to do but the check of
// the tables kept beside the steps), so a test sees what the real call leaves.
TestDb::TestDb()
    : file_(copied_test_db_schema(dir_ / "pos.db")),
      db_(std::make_unique<db::Db>(db::Db::open(test::own_path(file_)))) {
  auto migrated = db::run_migrations(*db_, std::nullopt);
  if (!migrated) throw std::runtime_error(migrated.error());
}

std::int64_t add_product(db::Db& db, const std::string& kode, const std::string& nama, std::int64_t stok_dasar,
                         const std::vector<UnitPrices>& units) {
  db.query("INSERT INTO data_produk (kode_produk, nama_produk, stok_dasar) VALUES (?1, ?2, ?3)")
      .bind_all(kode, nama, stok_dasar)
      .run();
  std::int64_t id = db.last_insert_id();
  for (const auto& unit : units) {
    // Units are shared between products, so one that exists keeps its name; a new unit 3 becomes
    // "SATUAN-3".
    db.query("INSERT OR IGNORE INTO data_satuan (id_satuan, nama_satuan) VALUES (?1, ?2)")
        .bind_all(unit.id_satuan, fmt::format("SATUAN-{}", unit.id_satuan))
        .run();
    db.query(
          "INSERT INTO data_produk_satuan (id_produk, id_satuan, harga_beli, harga_jual, konversi) "
          "VALUES (?1, ?2, ?3, ?4, ?5)")
        .bind_all(id, unit.id_satuan, unit.harga_beli, unit.harga_jual, unit.konversi)
        .run();
  }
  return id;
}

void name_photos(db::Db& db, const std::vector<std::string>& names) {
  for (const std::string& name : names) {
    const std::string kode = "FOTO-" + name;
    // The code is derived from the photo name, so naming the same photo again reuses its product
    // instead of adding a second one.
    if (!db.query("SELECT 1 FROM data_produk WHERE kode_produk = ?1").bind_all(kode).step()) {
      add_product(db, kode, "Produk " + name, 0);
    }
    db.query("UPDATE data_produk SET foto = ?1 WHERE kode_produk = ?2").bind_all(name, kode).run();
  }
}

std::vector<std::string> dump_rows(db::Db& db, const std::string& select_sql) {
  std::vector<std::string> rows;
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db.raw(), select_sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
    throw std::runtime_error(db.error_text());
  }
  while (sqlite3_step(stmt) == SQLITE_ROW) {
    std::string line;
    for (int c = 0; c < sqlite3_column_count(stmt); ++c) {
      if (c) line += '|';
      // SQLite gives a null pointer for a NULL column, which must not be appended. A row of 1,
      // NULL and Kopi becomes "1|NULL|Kopi".
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, c));
      line += text ? text : "NULL";
    }
    rows.push_back(line);
  }
  sqlite3_finalize(stmt);
  return rows;
}

std::vector<std::string> dump_all_tables(db::Db& db) {
  std::vector<std::string> out;
  // A table without rowids is read in the order of its key.
  for (const std::string& table :
       dump_rows(db,
                 "SELECT m.name || '|' || t.wr FROM sqlite_master m JOIN pragma_table_list t "
                 "ON t.schema = 'main' AND t.name = m.name "
                 "WHERE m.type = 'table' ORDER BY m.name")) {
    // Each entry is the name and the flag, such as "penjualan|0"; searching from the right finds
    // the added bar even if the name has one.
    std::string name = table.substr(0, table.rfind('|'));
    bool without_rowid = table.ends_with("|1");
    out.push_back("## " + name);
    // ORDER BY rowid would fail on a table without rowids, so it is left out there. An empty table
    // still shows its heading.
    for (std::string& row : dump_rows(db, "SELECT * FROM \"" + name + "\"" + (without_rowid ? "" : " ORDER BY rowid")))
      out.push_back(std::move(row));
  }
  return out;
}

// ANALYZE stores its figures in sqlite_stat1, an ordinary table that dump_all_tables then lists
// too.
void carry_planner_statistics(db::Db& db) { db.exec("ANALYZE"); }

}  // namespace orven::test
