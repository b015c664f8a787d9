// The own password change, the Admin's password reset and the renewal of the
// administrator recovery key.

#include <fmt/format.h>

#include "db/user.h"
#include "db/user/user_internal.h"

namespace orven::db {

using namespace user_detail;

namespace {

// Account 7 gives "chpw:7". change_password and regenerate_recovery_key share this key, so wrong
// passwords in one count towards a lockout in the other.
std::string password_key(std::int64_t id) { return fmt::format("chpw:{}", id); }

// The stored hash of the account; none when it has no row.
Result<std::optional<std::string>> stored_hash(Db& db, std::int64_t id) {
  return db_errors_as_failure(
      [&]() -> Result<std::optional<std::string>> { return db.query(kSelectStoredHash).bind_all(id).first_text(); });
}

}  // namespace

Status change_password(Db& db, LoginAttempts& table, std::int64_t id, std::string_view old_password,
                       std::string_view new_password, MonoTime now) {
  std::string key = password_key(id);
  ORVEN_CHECK(check_login_lockout(table, key, now));
  // Checked before the old password, so an unacceptable new password costs no bcrypt work and is
  // not counted as a failed attempt.
  ORVEN_CHECK(validate_new_password(new_password));
  ORVEN_TRY(std::optional<std::string> hash, stored_hash(db, id));
  if (!hash) return fail(std::string(kNotFound));
  if (!verify_password(old_password, *hash)) {
    record_login_failure(table, key, now);
    return fail("Password lama salah");
  }
  clear_login_failures(table, key);
  // Compared only once the old password has proved right, so this message cannot confirm a guess.
  // The plain texts are at hand, so no second bcrypt run is needed.
  if (new_password == old_password) return fail("Password baru harus berbeda dari password lama");
  ORVEN_TRY(std::string new_hash, hash_password(new_password));

  return db_errors_as_failure([&]() -> Status {
    Transaction txn(db, Transaction::Mode::Deferred);
    store_password_hash(db, id, new_hash);
    // The account is both actor and target, as users change their own password here.
    write_user_audit_log(db, id, "user_ganti_password", id, nlohmann::ordered_json::object());
    txn.commit();
    return ok();
  });
}

Status reset_user_password(Db& db, std::int64_t actor_id, std::int64_t target_id, std::string_view new_password) {
  ORVEN_CHECK(require_admin(db, actor_id));
  ORVEN_CHECK(validate_new_password(new_password));
  // Hashed before the Immediate transaction opens, to keep the write lock short.
  ORVEN_TRY(std::string new_hash, hash_password(new_password));

  return db_errors_as_failure([&]() -> Status {
    Transaction txn(db, Transaction::Mode::Immediate);  // reads the target, then writes
    // Called for its refusal when the target has no usable row; the level and status themselves
    // are not used. Without it the update could match nothing and still be audited.
    ORVEN_CHECK(get_user_level_status(db, target_id));
    store_password_hash(db, target_id, new_hash);
    write_user_audit_log(db, actor_id, "user_reset_password", target_id, nlohmann::ordered_json::object());
    txn.commit();
    return ok();
  });
}

Result<bool> recovery_key_status(Db& db, std::int64_t actor_id) {
  ORVEN_CHECK(require_admin(db, actor_id));
  ORVEN_TRY(std::optional<std::string> hash, get_app_secret(db, kRecoveryHashKey));
  // Tells only whether a hash is stored; the hash itself does not leave the function.
  return hash.has_value();
}

Result<std::string> regenerate_recovery_key(Db& db, LoginAttempts& table, std::int64_t actor_id,
                                            std::string_view password, MonoTime now) {
  ORVEN_CHECK(require_admin(db, actor_id));
  std::string key = password_key(actor_id);
  ORVEN_CHECK(check_login_lockout(table, key, now));
  ORVEN_TRY(std::optional<std::string> hash, stored_hash(db, actor_id));
  // The Admin check above found the row; its absence now is a database-level surprise.
  if (!hash) return fail("Query returned no rows");
  if (!verify_password(password, *hash)) {
    record_login_failure(table, key, now);
    return fail("Password salah");
  }
  // A right password ends the count of failures, even if storing the new key fails afterwards.
  clear_login_failures(table, key);

  return db_errors_as_failure([&]() -> Result<std::string> {
    Transaction txn(db, Transaction::Mode::Deferred);
    // A failure here returns before the commit, so no audit entry is committed for a key that was
    // not stored.
    ORVEN_TRY(std::string recovery_key, store_new_recovery_key(db));
    write_user_audit_log(db, actor_id, "recovery_key_dibuat_ulang", actor_id, nlohmann::ordered_json::object());
    txn.commit();
    // The caller's one chance to show the key: the database holds only its hash, from which it
    // cannot be read back.
    return recovery_key;
  });
}

}  // namespace orven::db
