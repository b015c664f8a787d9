#pragma once
// A database holding the tables the user module reads and writes, with
// helpers to put accounts in place without the cost of bcrypt at cost 12.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "db/database.h"
#include "db/user.h"
#include "support/temp_dir.h"

namespace orven::test {

// Cheap bcrypt hashes (cost 4) of known passwords; verification reads the
// cost from the hash, so these sign in like real ones.
inline constexpr const char* kAdminPassword = "rahasia123";
inline constexpr const char* kAdminHash = "$2b$04$abcdefghijklmnopqrstuuXCXaHLygjkYFY0jk9uHmOnmx0uBOPLW";
inline constexpr const char* kKasirPassword = "kasir12345";
inline constexpr const char* kKasirHash = "$2b$04$abcdefghijklmnopqrstuum5DrPk.7DOlQ2RaEU0sd4w0/rhn3gzy";

inline constexpr const char* kUserTablesSql = R"sql(
CREATE TABLE users (
  id INTEGER PRIMARY KEY, name TEXT NOT NULL, email TEXT NOT NULL, email_verified_at TEXT, password TEXT NOT NULL,
  foto TEXT, level INTEGER NOT NULL DEFAULT 0, is_active INTEGER NOT NULL DEFAULT 1, last_login_at TEXT,
  last_login_ip TEXT, two_factor_secret TEXT, two_factor_recovery_codes TEXT, remember_token TEXT,
  current_team_id INTEGER, profile_photo_path TEXT, created_at TEXT, updated_at TEXT, username TEXT);
CREATE UNIQUE INDEX idx_users_email ON users (email);
CREATE UNIQUE INDEX idx_users_username ON users (username COLLATE NOCASE) WHERE username IS NOT NULL;
CREATE TABLE app_secret (key TEXT PRIMARY KEY NOT NULL, value TEXT NOT NULL, updated_at TEXT);
CREATE TABLE setting (
  id_setting INTEGER PRIMARY KEY, id_cabang INTEGER, nama_perusahaan TEXT NOT NULL, alamat TEXT,
  telepon TEXT NOT NULL, lebar_kertas INTEGER NOT NULL DEFAULT 58, tipe_nota INTEGER NOT NULL, printer_struk TEXT,
  format_struk TEXT DEFAULT '2baris', printer_invoice TEXT, printer_laporan TEXT, printer_bluetooth TEXT DEFAULT NULL,
  path_logo TEXT NOT NULL, path_kartu_member TEXT NOT NULL, created_at DATETIME, updated_at DATETIME);
CREATE TABLE audit_log (
  id INTEGER PRIMARY KEY AUTOINCREMENT, user_id INTEGER, aksi TEXT NOT NULL, tabel TEXT, ref_id TEXT, detail TEXT,
  created_at TEXT NOT NULL DEFAULT (datetime('now','localtime')));
CREATE TABLE kategori (
  id_kategori INTEGER PRIMARY KEY AUTOINCREMENT, nama_kategori TEXT NOT NULL UNIQUE, slug TEXT,
  urutan INTEGER DEFAULT 0, created_at TEXT DEFAULT (datetime('now')), updated_at TEXT DEFAULT (datetime('now')));
CREATE UNIQUE INDEX idx_kategori_nama_nocase ON kategori (nama_kategori COLLATE NOCASE);
CREATE TABLE data_satuan (
  id_satuan INTEGER PRIMARY KEY AUTOINCREMENT, nama_satuan TEXT NOT NULL UNIQUE, urutan INTEGER,
  created_at TEXT DEFAULT (datetime('now')), updated_at TEXT DEFAULT (datetime('now')));
CREATE UNIQUE INDEX idx_satuan_nama_nocase ON data_satuan (nama_satuan COLLATE NOCASE);
INSERT OR IGNORE INTO data_satuan (id_satuan, nama_satuan, urutan) VALUES (1, 'PCS', 1);
CREATE TABLE penjualan (id_penjualan INTEGER PRIMARY KEY AUTOINCREMENT, id_user INTEGER NOT NULL DEFAULT 1,
  status TEXT);
CREATE TABLE penjualan_draft (
  id INTEGER PRIMARY KEY AUTOINCREMENT, kode_draft TEXT NOT NULL, cart_json TEXT NOT NULL,
  user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE);
CREATE TABLE audit_harga_beli (id INTEGER PRIMARY KEY AUTOINCREMENT, user_id INTEGER);
CREATE TABLE audit_harga_jual (id INTEGER PRIMARY KEY AUTOINCREMENT, user_id INTEGER);
)sql";

class UserDbTest : public ::testing::Test {
 protected:
  void SetUp() override {
    db_ = std::make_unique<db::Db>(db::Db::open(dir_ / "pos.db"));
    db_->exec(kUserTablesSql);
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

  std::int64_t count(const std::string& sql) { return db().query_uncached(sql).first_int64().value_or(-1); }
  std::string text(const std::string& sql) { return db().query_uncached(sql).first_text().value_or("<none>"); }

  TempDir dir_;
  std::unique_ptr<db::Db> db_;
};

}  // namespace orven::test
