// A forgotten Admin password replaced with the administrator recovery key,
// with nobody signed in.

#include "db/user.h"
#include "db/user/user_internal.h"

namespace orven::db {

using namespace user_detail;

namespace {

// One key for every recovery attempt, whatever account it names.
constexpr std::string_view kRecoveryThrottleKey = "recovery";
// Counts symbols without dashes and must equal kRecoveryKeySymbols in password_hash.cpp, or a
// correct key would be refused for its length.
constexpr std::size_t kRecoveryKeyLength = 24;
constexpr std::string_view kRecoveryRefused = "Recovery key atau akun admin tidak valid";

constexpr std::string_view kSelectRecoveryAccount =
    "SELECT id, level, is_active FROM users\n"
    "WHERE email = ?1 COLLATE NOCASE OR username = ?1 COLLATE NOCASE\n"
    "LIMIT 1";

struct RecoveryAccount {
  std::int64_t id = 0;
  std::int64_t level = 0;
  std::int64_t is_active = 0;
};

}  // namespace

Result<std::string> recover_admin_password(Db& db, LoginAttempts& table, std::string_view identifier,
                                           std::string_view typed_key, std::string_view new_password, MonoTime now) {
  ORVEN_CHECK(check_login_lockout(table, kRecoveryThrottleKey, now));
  ORVEN_CHECK(validate_new_password(new_password));
  std::string normalized = normalize_recovery_key(typed_key);
  ORVEN_TRY(std::optional<std::string> stored, get_app_secret(db, kRecoveryHashKey));
  // The order of the tests matters: stored must hold a value before it is dereferenced. A key
  // typed with its five dashes has 29 characters and comes down to 24 after normalising.
  bool key_good = stored && normalized.size() == kRecoveryKeyLength && verify_password(normalized, *stored);

  // The same form that login_user counts failures under, which the last step relies on.
  std::string login = login_key(identifier);
  ORVEN_TRY(std::optional<RecoveryAccount> account,
            db_errors_as_failure([&]() -> Result<std::optional<RecoveryAccount>> {
              auto q = db.query(kSelectRecoveryAccount);
              q.bind_all(login);
              if (!q.step()) return std::optional<RecoveryAccount>{};
              return std::optional<RecoveryAccount>{RecoveryAccount{q.int64(0), q.int64(1), q.int64(2)}};
            }));
  // One answer for no account, no Admin and a wrong key, so it tells nothing.
  if (!account || account->level != LEVEL_ADMIN || !key_good) {
    record_login_failure(table, kRecoveryThrottleKey, now);
    return fail(std::string(kRecoveryRefused));
  }
  // Reached only with a right key and an Admin account, so this plainer answer goes to the holder
  // of the key. It is not recorded as a failure, and the key stays valid.
  if (account->is_active != 1) return fail("Akun admin ini dinonaktifkan. Aktifkan lewat admin lain.");
  ORVEN_TRY(std::string new_hash, hash_password(new_password));

  // The new password hash, the replacement key and the audit entry are committed together. The key
  // just used stops working with that commit, so it serves for one recovery.
  ORVEN_TRY(std::string next_key, db_errors_as_failure([&]() -> Result<std::string> {
              Transaction txn(db, Transaction::Mode::Deferred);
              store_password_hash(db, account->id, new_hash);
              ORVEN_TRY(std::string key, store_new_recovery_key(db));
              write_user_audit_log(db, account->id, "recovery_password", account->id, nlohmann::ordered_json::object());
              txn.commit();
              return key;
            }));
  // Done after the commit, so a failed write leaves the counts as they were.
  clear_login_failures(table, kRecoveryThrottleKey);
  // Lifts a sign-in lockout too, so the Admin can use the new password at once. Only the
  // identifier typed here is cleared: failures under the user name remain if the e-mail address
  // was given.
  clear_login_failures(table, login);
  return next_key;
}

}  // namespace orven::db
