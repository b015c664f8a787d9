// The account store: level and status reads, the one account insert, the
// placeholder-address rule and the secret table.

#include "db/codec/unicode_text.h"
#include "db/user.h"
#include "db/user/user_internal.h"

namespace orven::db {

using namespace user_detail;

namespace {

constexpr std::string_view kCountActiveAdmins = "SELECT COUNT(*) FROM users WHERE level = ?1 AND is_active = 1";
constexpr std::string_view kSelectUserRecord = "SELECT id, name, email, username, level FROM users WHERE id = ?1";
// A new account starts active: is_active is the literal 1 and not a parameter.
constexpr std::string_view kInsertUser =
    "INSERT INTO users (name, email, username, password, level, is_active, created_at, updated_at) "
    "VALUES (?1, ?2, ?3, ?4, ?5, 1, datetime('now','localtime'), datetime('now','localtime'))";
constexpr std::string_view kSelectSecret = "SELECT value FROM app_secret WHERE key = ?1";
// A key has at most one row: writing it again replaces the value and the time in place, so a
// renewed secret leaves no old one behind.
constexpr std::string_view kUpsertSecret =
    "INSERT INTO app_secret (key, value, updated_at) VALUES (?1, ?2, datetime('now','localtime')) "
    "ON CONFLICT(key) DO UPDATE SET value = excluded.value, updated_at = excluded.updated_at";

}  // namespace

void to_json(nlohmann::ordered_json& j, const UserRecord& r) {
  j = nlohmann::ordered_json{{"id", r.id},
                             {"name", r.name},
                             {"email", text_or_null(r.email)},
                             {"username", text_or_null(r.username)},
                             {"level", r.level}};
}

// Reads level and status straight from the table, so a change to the account shows at the next
// call. An unknown id is a failure, not an empty status.
Result<LevelStatus> get_user_level_status(Db& db, std::int64_t id) {
  return db_errors_as_failure([&]() -> Result<LevelStatus> {
    auto q = db.query(kSelectLevelStatus);
    q.bind_all(id);
    if (!q.step()) return fail(std::string(kNotFound));
    return LevelStatus{q.int64(0), q.int64(1)};
  });
}

Result<std::int64_t> count_active_admins(Db& db) {
  return db_errors_as_failure([&]() -> Result<std::int64_t> {
    // COUNT answers a row even when nothing matches; the 0 only covers an answer without a value.
    return db.query(kCountActiveAdmins).bind_all(LEVEL_ADMIN).first_int64().value_or(0);
  });
}

// The email passes through public_email, so callers see none for an account that was created with
// a username only.
Result<UserRecord> get_user_by_id(Db& db, std::int64_t id) {
  return db_errors_as_failure([&]() -> Result<UserRecord> {
    auto q = db.query(kSelectUserRecord);
    q.bind_all(id);
    if (!q.step()) return fail("Query returned no rows");
    return UserRecord{q.int64(0), q.text(1), public_email(q.text(2)), q.opt_text(3), q.int64(4)};
  });
}

// Stores its arguments as given. The caller has to validate and lower-case the identity, check
// that it is unique and pass a hash, never the plain password, as setup_initialize does.
Result<std::int64_t> insert_user(Db& db, std::string_view name, std::string_view email,
                                 const std::optional<std::string>& username, std::string_view password_hash,
                                 std::int64_t level) {
  return db_errors_as_failure([&]() -> Result<std::int64_t> {
    db.query(kInsertUser).bind_all(name, email, username, password_hash, level).run();
    // The id belongs to the latest insert on this connection, so no other insert may come between
    // the two lines.
    return db.last_insert_id();
  });
}

// Undoes the placeholder that validate_login_identity builds: for the username "budi" it stores
// "budi@" plus the reserved domain, and this answers none. Other addresses come back unchanged, in
// their stored case.
std::optional<std::string> public_email(std::string_view stored_email) {
  std::string lower = to_lower(stored_email);
  std::string suffix = "@" + std::string(RESERVED_EMAIL_DOMAIN);
  // The length test comes first because the subtraction is unsigned and would wrap around for an
  // address shorter than the suffix.
  if (lower.size() >= suffix.size() && lower.compare(lower.size() - suffix.size(), suffix.size(), suffix) == 0) {
    return std::nullopt;
  }
  return std::string(stored_email);
}

// A key that was never set is a success holding none; a failure means the read itself went wrong.
Result<std::optional<std::string>> get_app_secret(Db& db, std::string_view key) {
  return db_errors_as_failure(
      [&]() -> Result<std::optional<std::string>> { return db.query(kSelectSecret).bind_all(key).first_text(); });
}

Status set_app_secret(Db& db, std::string_view key, std::string_view value) {
  return db_errors_as_failure([&]() -> Status {
    db.query(kUpsertSecret).bind_all(key, value).run();
    return ok();
  });
}

}  // namespace orven::db
