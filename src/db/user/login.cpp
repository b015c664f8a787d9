// Sign-in with an e-mail address or a user name.

#include "db/user.h"
#include "db/user/user_internal.h"

namespace orven::db {

using namespace user_detail;

namespace {

// The one bound value is compared with both columns, so the user need not say which kind of
// identifier was typed.
constexpr std::string_view kSelectLoginAccount =
    "SELECT id, name, email, username, password, level, is_active\n"
    "FROM users\n"
    "WHERE email = ?1 COLLATE NOCASE OR username = ?1 COLLATE NOCASE\n"
    "LIMIT 1";
constexpr std::string_view kStampLastLogin =
    "UPDATE users SET last_login_at = datetime('now','localtime') WHERE id = ?1";

// Keeps the hash and the active flag beside the record, so that only the UserRecord part leaves
// login_user.
struct LoginAccount {
  UserRecord record;
  std::string password_hash;
  std::int64_t is_active = 0;
};

}  // namespace

Result<UserRecord> login_user(Db& db, LoginAttempts& table, std::string_view identifier, std::string_view password,
                              MonoTime now) {
  std::string key = login_key(identifier);
  // An empty identifier or password gets the usual refusal but is not recorded as a failed
  // attempt.
  if (key.empty() || password.empty()) return fail(std::string(kLoginRefused));
  // Comes before the bcrypt work, so during a lockout even the right password is refused.
  ORVEN_CHECK(check_login_lockout(table, key, now));

  ORVEN_TRY(std::optional<LoginAccount> account, db_errors_as_failure([&]() -> Result<std::optional<LoginAccount>> {
              auto q = db.query(kSelectLoginAccount);
              q.bind_all(key);
              if (!q.step()) return std::optional<LoginAccount>{};
              return std::optional<LoginAccount>{
                  LoginAccount{UserRecord{q.int64(0), q.text(1), public_email(q.text(2)), q.opt_text(3), q.int64(5)},
                               q.text(4), q.int64(6)}};
            }));

  if (!account) {
    // The same bcrypt work as for an existing account, so the answer time does
    // not tell whether the account exists.
    (void)verify_password(password, dummy_password_hash());
    record_login_failure(table, key, now);
    return fail(std::string(kLoginRefused));
  }
  if (!verify_password(password, account->password_hash)) {
    record_login_failure(table, key, now);
    return fail(std::string(kLoginRefused));
  }
  // Order matters: the deactivated message is given only after the password proved right, so a
  // wrong guess does not reveal that state. The failures are cleared even then.
  clear_login_failures(table, key);
  if (account->is_active != 1) return fail("Akun ini dinonaktifkan. Hubungi admin toko.");

  // A database error here fails the whole sign-in, although the password was right.
  ORVEN_CHECK(db_errors_as_failure([&]() -> Status {
    db.query(kStampLastLogin).bind_all(account->record.id).run();
    return ok();
  }));
  return std::move(account->record);
}

}  // namespace orven::db
