#pragma once
// Helpers shared by the files of the user module only.

#include <string_view>
#include <utility>

#include "db/stored_rules.h"
#include "db/user.h"

namespace orven::db::user_detail {

// An account's level: the administrator's or the cashier's, as the account
// writer takes it and every stored account holds.
inline constexpr StoredBound kUserLevel{"users", "level", LEVEL_ADMIN, LEVEL_KASIR};

inline constexpr std::string_view kLog = "pos_desktop_lib::db::user";

inline constexpr std::string_view kNotFound = "User tidak ditemukan";
inline constexpr std::string_view kLoginRefused = "Email/username atau password salah";

inline constexpr std::string_view kSelectLevelStatus = "SELECT level, is_active FROM users WHERE id = ?1";
inline constexpr std::string_view kSelectStoredHash = "SELECT password FROM users WHERE id = ?1";
inline constexpr std::string_view kUpdatePassword =
    "UPDATE users SET password = ?1, updated_at = datetime('now','localtime') WHERE id = ?2";

// A new password hash for the account; its tickets end with the old password.
// Inside the caller's transaction. Throws DbError.
inline void store_password_hash(Db& db, std::int64_t id, std::string_view hash) {
  db.query(kUpdatePassword).bind_all(hash, id).run();
  forget_ticket_nonce(db, id);
}

// An optional text as JSON: the text, or null.
inline nlohmann::ordered_json text_or_null(const std::optional<std::string>& v) {
  return v ? nlohmann::ordered_json(*v) : nlohmann::ordered_json(nullptr);
}

}  // namespace orven::db::user_detail
