#pragma once
// A database at the latest schema version in a temporary folder, with
// helpers to put accounts in place without the cost of bcrypt at cost 12.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "db/schema.h"
#include "db/store/database.h"
#include "db/user.h"
#include "test_support/own_path.h"
#include "test_support/schema_template.h"
#include "test_support/temp_dir.h"

namespace orven::test {

// Cheap bcrypt hashes (cost 4) of known passwords; verification reads the
// cost from the hash, so these sign in like real ones.
inline constexpr const char* kAdminPassword = "rahasia123";
inline constexpr const char* kAdminHash = "$2b$04$abcdefghijklmnopqrstuuXCXaHLygjkYFY0jk9uHmOnmx0uBOPLW";
inline constexpr const char* kKasirPassword = "kasir12345";
inline constexpr const char* kKasirHash = "$2b$04$abcdefghijklmnopqrstuum5DrPk.7DOlQ2RaEU0sd4w0/rhn3gzy";

class UserDbTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::copy_schema_template(test::SchemaTemplate::Migrated, dir_ / "pos.db");
    db_ = std::make_unique<db::Db>(db::Db::open(test::own_path(dir_ / "pos.db")));
    db::migrate_to(*db_, db::LATEST_SCHEMA_VERSION);
  }

  db::Db& db() { return *db_; }

  // Inserts an account as it would stand after its creation; answers its id.
  std::int64_t add_user(const std::string& name, const std::string& email, std::optional<std::string> username,
                        const std::string& hash, std::int64_t level, std::int64_t is_active = 1) {
    db().query(
            "INSERT INTO users (name, email, username, password, level, is_active, created_at, updated_at) "
            "VALUES (?1, ?2, ?3, ?4, ?5, ?6, '2026-01-01 08:00:00', '2026-01-01 08:00:00')")
        .bind_all(name, email, username, hash, level, is_active)
        .run();
    return db().last_insert_id();
  }
  std::int64_t add_admin(const std::string& username = "admin") {
    return add_user("Admin Toko", username + "@toko.id", username, kAdminHash, db::LEVEL_ADMIN);
  }
  std::int64_t add_kasir(const std::string& username = "kasir1", std::int64_t is_active = 1) {
    return add_user("Kasir " + username, username + "@toko.id", username, kKasirHash, db::LEVEL_KASIR, is_active);
  }

  // A sale of the cashier, of any status; answers nothing.
  void add_sale(std::int64_t user_id, const std::string& status = "selesai") {
    std::string id = "TRX-" + std::to_string(++sales_);
    db().query(
            "INSERT INTO penjualan (id_penjualan, total_item, total_harga, id_user, status) VALUES (?1, 1, 1000, ?2, "
            "?3)")
        .bind_all(id, user_id, status)
        .run();
  }
  void add_price_audits(std::int64_t user_id) {
    db().query(
            "INSERT INTO audit_harga_beli (id_produk, id_satuan, harga_lama, harga_baru, user_id) VALUES (1, 1, 1, 2, "
            "?1)")
        .bind_all(user_id)
        .run();
    db().query("INSERT INTO audit_harga_jual (id_produk, id_satuan, harga_baru, user_id) VALUES (1, 1, 2, ?1)")
        .bind_all(user_id)
        .run();
  }

  std::int64_t count(const std::string& sql) { return db().query_uncached(sql).first_int64().value_or(-1); }
  std::string text(const std::string& sql) { return db().query_uncached(sql).first_text().value_or("<none>"); }

  int sales_ = 0;
  TempDir dir_;
  std::unique_ptr<db::Db> db_;
};

// For the throttled operations: a table of their own and a fixed time.
class ThrottledUserDbTest : public UserDbTest {
 protected:
  // Failures the table counts for the key (0 when it has no entry).
  std::uint32_t fails(const std::string& key) {
    auto it = table_.entries.find(db::attempt_entry_key(key));
    return it == table_.entries.end() ? 0 : it->second.fails;
  }

  db::MonoTime t0_ = db::MonoTime{} + std::chrono::hours(1);
  db::LoginAttempts table_;
};

}  // namespace orven::test
