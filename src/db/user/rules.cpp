// The rules every write of a user account applies.

#include <fmt/format.h>

#include "db/codec/unicode_text.h"
#include "db/stored_rules.h"
#include "db/text_rules.h"
#include "db/user.h"
#include "db/user/user_internal.h"

namespace orven::db {

using namespace user_detail;

namespace {

constexpr std::string_view kCountUsername =
    "SELECT COUNT(*) FROM users WHERE id != ?1 AND username = ?2 COLLATE NOCASE";
constexpr std::string_view kCountEmail = "SELECT COUNT(*) FROM users WHERE id != ?1 AND email = ?2 COLLATE NOCASE";

constexpr std::size_t kNameMaxChars = 100;
constexpr std::size_t kUsernameMinChars = 3;
constexpr std::size_t kUsernameMaxChars = 30;
constexpr std::size_t kEmailMaxBytes = 120;
constexpr std::size_t kPasswordMinChars = 8;

bool is_username_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
}

bool ends_with(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

bool valid_email_format(std::string_view email) {
  if (email.empty() || email.size() > kEmailMaxBytes) return false;
  if (contains_white_space(email) || contains_hidden_character(email)) return false;
  std::size_t at = email.find('@');
  if (at == std::string_view::npos || email.find('@', at + 1) != std::string_view::npos) return false;
  std::string_view local = email.substr(0, at);
  std::string_view domain = email.substr(at + 1);
  if (local.empty() || domain.size() < 3) return false;
  return domain.find('.') != std::string_view::npos && domain.front() != '.' && domain.back() != '.';
}

}  // namespace

std::optional<std::string> trim_to_option(const std::optional<std::string>& value) {
  if (!value) return std::nullopt;
  std::string_view trimmed = trim_white_space(*value);
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed);
}

Result<std::string> validate_user_name(std::string_view name) {
  std::string_view trimmed = trim_white_space(name);
  ORVEN_CHECK(check_name_chars(name, "Nama"));
  if (char_count(trimmed) > kNameMaxChars) return fail("Nama maksimal 100 karakter");
  return std::string(trimmed);
}

Result<LoginIdentity> validate_login_identity(const std::optional<std::string>& email,
                                              const std::optional<std::string>& username) {
  std::optional<std::string> username_to_store;
  if (auto given = trim_to_option(username)) {
    std::string lower = to_lower(*given);
    bool chars_ok = std::all_of(lower.begin(), lower.end(), is_username_char);
    std::size_t n = char_count(lower);
    if (!chars_ok || n < kUsernameMinChars || n > kUsernameMaxChars) {
      return fail("Username 3–30 karakter: huruf, angka, titik, garis bawah, atau strip (tanpa spasi)");
    }
    username_to_store = std::move(lower);
  }

  std::optional<std::string> given_email = trim_to_option(email);
  if (!given_email && !username_to_store) return fail("Isi username atau email");
  if (!given_email) {
    return LoginIdentity{fmt::format("{}@{}", *username_to_store, RESERVED_EMAIL_DOMAIN), username_to_store};
  }
  std::string lower = to_lower(*given_email);
  if (!valid_email_format(lower)) return fail("Format email tidak valid");
  if (ends_with(lower, fmt::format("@{}", RESERVED_EMAIL_DOMAIN))) {
    return fail("Domain email ini dicadangkan oleh aplikasi");
  }
  return LoginIdentity{std::move(lower), username_to_store};
}

Status validate_new_password(std::string_view password) {
  if (char_count(password) < kPasswordMinChars) return fail("Password minimal 8 karakter");
  if (trim_white_space(password).empty()) return fail("Password tidak boleh hanya berisi spasi");
  return ok();
}

Status check_user_unique(Db& db, std::string_view email, const std::optional<std::string>& username,
                         std::int64_t exclude_id) {
  return db_errors_as_failure([&]() -> Status {
    if (username && db.query(kCountUsername).bind_all(exclude_id, *username).first_int64().value_or(0) > 0) {
      return fail("Username sudah dipakai user lain");
    }
    if (db.query(kCountEmail).bind_all(exclude_id, email).first_int64().value_or(0) > 0) {
      return fail("Email sudah dipakai user lain");
    }
    return ok();
  });
}

void add_user_stored_rules(StoredRules& rules) {
  rules.texts.push_back({"users", "name", [](std::string_view text, std::string_view) {
                           return stored_status(validate_user_name(text));
                         }});
  rules.texts.push_back({"users", "username", [](std::string_view text, std::string_view) {
                           return stored_status(validate_login_identity(std::nullopt, std::string(text)));
                         }});
  rules.texts.push_back({"users", "email", [](std::string_view text, std::string_view) -> Status {
                           // Stored in lower case; the application's own domain is among them.
                           if (!valid_email_format(to_lower(text))) return fail("Format email tidak valid");
                           return ok();
                         }});
  rules.codes.push_back({{{"users", "username", "id"}}});
  rules.codes.push_back({{{"users", "email", "id"}}});
  // The online edition's teams, none of which this shop keeps.
  rules.links.push_back({"users", "current_team_id", StoredLinkKind::Outside});
  // A ticket's value goes with its account.
  rules.links.push_back({"actor_ticket_nonce", "user_id", StoredLinkKind::Exists, "users", "id"});
  // The journal names the account that acted, which is not deleted once it
  // has (none: the program itself), and the record acted on, which may be
  // gone since (the journal of a deletion names what was deleted).
  rules.links.push_back(
      {"audit_log", "user_id", StoredLinkKind::Exists, "users", "id", "", "c.user_id IS NULL OR c.user_id = 0"});
  rules.links.push_back({"audit_log", "ref_id", StoredLinkKind::Outlived});
  // An account as its writers and the online edition's keep it: its level
  // one of the two the account writer takes, its times as the engine writes
  // them, its password a hash and the online edition's own sign-in columns
  // kept as they came.
  rules.bounds.push_back(kUserLevel);
  rules.declare("users", StoredForm::Key, {"id"});
  rules.declare("users", StoredForm::Flag, {"is_active"});
  rules.declare("users", StoredForm::Time, {"email_verified_at", "last_login_at", "created_at", "updated_at"});
  rules.declare("users", StoredForm::Free,
                {"password", "foto", "last_login_ip", "two_factor_secret", "two_factor_recovery_codes",
                 "remember_token", "profile_photo_path"});
  rules.declare("actor_ticket_nonce", StoredForm::Free, {"nonce"});
  // The journal's entries, in the words and records its writers give them.
  rules.declare("audit_log", StoredForm::Key, {"id"});
  rules.declare("audit_log", StoredForm::Free, {"aksi", "tabel", "detail"});
  rules.declare("audit_log", StoredForm::Time, {"created_at"});
  // The recovery key's hash.
  rules.declare("app_secret", StoredForm::Free, {"key", "value"});
  rules.declare("app_secret", StoredForm::Time, {"updated_at"});
}

}  // namespace orven::db
