// The append-only journal of changes that every write operation adds its row to.

#include <string>

#include "base/log.h"
#include "db/audit_log.h"

namespace orven::db {
namespace {

constexpr std::string_view kAuditLogTarget = "pos_desktop_lib::db::master_write";

constexpr std::string_view kInsertAuditLog =
    "INSERT INTO audit_log (user_id, aksi, tabel, ref_id, detail, created_at) "
    "VALUES (?1, ?2, ?3, ?4, ?5, datetime('now','localtime'))";

}  // namespace

void write_audit_log(Db& db, std::int64_t user_id, std::string_view aksi, std::string_view tabel, std::int64_t ref_id,
                     const Json& detail) {
  write_audit_log_logged_as(kAuditLogTarget, db, user_id, aksi, tabel, ref_id, detail);
}

void write_audit_log_logged_as(std::string_view log_target, Db& db, std::int64_t user_id, std::string_view aksi,
                               std::string_view tabel, std::int64_t ref_id, const Json& detail) {
  try {
    // Compact, keys in insertion order, UTF-8 written as it is; ill-formed
    // bytes become U+FFFD instead of failing the rendering.
    std::string detail_text = detail.dump(-1, ' ', false, Json::error_handler_t::replace);
    db.query(kInsertAuditLog).bind_all(user_id, aksi, tabel, std::to_string(ref_id), detail_text).run();
  } catch (const std::exception& e) {
    log::warn(log_target, "Gagal menulis audit_log ({}): {}", aksi, e.what());
  }
}

}  // namespace orven::db
