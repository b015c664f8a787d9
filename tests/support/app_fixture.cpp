/*
 * Builds a data folder inside a temporary one, opens its database, runs the migrations and fills
 * in the tables they did not create, so command tests start from a usable database.
 */
#include "support/app_fixture.h"

#include "db/migrations.h"

namespace orven::test {

AppFixture::AppFixture() : app_{dir_.path() / "data"} {
  std::filesystem::create_directories(db::get_data_dir(app_));
  db::Db db = open();
  // A schema that cannot be built yet leaves the stand-in tables below to the tests.
  (void)db::run_migrations(db, std::nullopt);
  // IF NOT EXISTS leaves a table made by the migrations as it is, columns included.
  db.exec(
      "CREATE TABLE IF NOT EXISTS users (id INTEGER PRIMARY KEY, name TEXT NOT NULL, email TEXT NOT NULL, "
      "password TEXT NOT NULL, level INTEGER NOT NULL DEFAULT 0, is_active INTEGER NOT NULL DEFAULT 1);"
      "CREATE TABLE IF NOT EXISTS sync_metadata (id INTEGER PRIMARY KEY AUTOINCREMENT, key TEXT UNIQUE NOT NULL, "
      "value TEXT, updated_at TEXT);"
      "CREATE TABLE IF NOT EXISTS data_produk (id_produk INTEGER PRIMARY KEY, nama_produk TEXT);");
}

void AppFixture::add_user(std::int64_t id, std::int64_t level, bool active) const {
  db::Db db = open();
  db.query("INSERT INTO users (id, name, email, password, level, is_active) VALUES (?1, ?2, ?3, 'x', ?4, ?5)")
      .bind_all(id, "User " + std::to_string(id), "u" + std::to_string(id) + "@toko.test", level,
                std::int64_t{active ? 1 : 0})
      .run();
}

}  // namespace orven::test
