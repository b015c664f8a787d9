// Account management by an Admin: list, create, edit, delete, (de)activate.
// The guards keep at least one active Admin and keep every account that has
// history.

#include <fmt/format.h>

#include "db/user.h"
#include "db/user/user_internal.h"

namespace orven::db {

using namespace user_detail;

namespace {

// COUNT yields 0 for a user without sales, so such users still appear with a number. list_users
// reads these columns by position, so a change to their order must be made there too. Level
// ascending puts Admins (1) before Kasir (2), and NOCASE keeps "budi" next to "Budi".
constexpr std::string_view kSelectUserList =
    "SELECT id, name, email, username, level, is_active, last_login_at, created_at, "
    "(SELECT COUNT(*) FROM penjualan p WHERE p.id_user = users.id) "
    "FROM users ORDER BY level ASC, name COLLATE NOCASE ASC";
// Touches neither the password nor is_active; those change through their own statements, so an
// edit cannot switch an account on or off by accident.
constexpr std::string_view kUpdateUser =
    "UPDATE users SET name = ?1, email = ?2, username = ?3, level = ?4, updated_at = datetime('now','localtime') "
    "WHERE id = ?5";
// One bound id serves all four subqueries. A user with 3 sales, 2 audit_log rows, no
// purchase-price rows and 1 selling-price row gives 6.
constexpr std::string_view kCountHistory =
    "SELECT (SELECT COUNT(*) FROM penjualan WHERE id_user = ?1) + (SELECT COUNT(*) FROM audit_log WHERE user_id = ?1) "
    "+ (SELECT COUNT(*) FROM audit_harga_beli WHERE user_id = ?1) "
    "+ (SELECT COUNT(*) FROM audit_harga_jual WHERE user_id = ?1)";
constexpr std::string_view kDeleteUser = "DELETE FROM users WHERE id = ?1";
constexpr std::string_view kUserAccountsSetActive =
    "UPDATE users SET is_active = ?1, updated_at = datetime('now','localtime') WHERE id = ?2";

// The account changes read (status, counts, uniqueness) and then write: they
// take the write lock first, so no other writer slips in between.

Status require_valid_level(std::int64_t level) {
  // Runs before any write, so a level outside the two named in the message never reaches the users
  // table through create_user or update_user.
  if (!kUserLevel.holds(level)) return fail("Level harus 1 (Admin) atau 2 (Kasir)");
  return ok();
}

// Both conditions matter: an Admin who is already deactivated does not count towards the last one,
// so demoting or deleting that account needs no other Admin.
bool is_active_admin(const LevelStatus& s) { return s.level == LEVEL_ADMIN && s.is_active == 1; }

// Refuses with the message when the account is the last active Admin.
Status require_other_active_admin(Db& db, std::string_view message) {
  // The count still includes the account about to change, since callers come here only when it is
  // an active Admin. With 2 the change passes and leaves 1; with 1 it is refused. Call it inside
  // the Immediate transaction, or the count may be stale by the time of the write.
  ORVEN_TRY(std::int64_t admins, count_active_admins(db));
  if (admins <= 1) return fail(std::string(message));
  return ok();
}

// The audit detail shared by create_user and update_user. It holds the validated name and the
// level, with no e-mail, user name or password.
nlohmann::ordered_json name_and_level(std::string_view name, std::int64_t level) {
  return nlohmann::ordered_json{{"name", std::string(name)}, {"level", level}};
}

}  // namespace

void to_json(nlohmann::ordered_json& j, const UserListRow& r) {
  j = nlohmann::ordered_json{{"id", r.id},
                             {"name", r.name},
                             {"email", text_or_null(r.email)},
                             {"username", text_or_null(r.username)},
                             {"level", r.level},
                             {"is_active", r.is_active},
                             {"last_login_at", text_or_null(r.last_login_at)},
                             {"created_at", text_or_null(r.created_at)},
                             {"jumlah_transaksi", r.jumlah_transaksi}};
}

Result<std::vector<UserListRow>> list_users(Db& db, std::int64_t actor_id) {
  ORVEN_CHECK(require_admin(db, actor_id));
  return db_errors_as_failure([&]() -> Result<std::vector<UserListRow>> {
    std::vector<UserListRow> rows;
    auto q = db.query(kSelectUserList);
    while (q.step()) {
      // The numbers are column positions in kSelectUserList. Only a stored 1 becomes true for
      // is_active, and position 8 is the sales count.
      rows.push_back(UserListRow{q.int64(0), q.text(1), public_email(q.text(2)), q.opt_text(3), q.int64(4),
                                 q.int64(5) == 1, q.opt_text(6), q.opt_text(7), q.int64(8)});
    }
    return rows;
  });
}

Result<std::int64_t> create_user(Db& db, std::int64_t actor_id, const UserCreateInput& input) {
  ORVEN_CHECK(require_admin(db, actor_id));
  ORVEN_TRY(std::string name, validate_user_name(input.name));
  ORVEN_CHECK(require_valid_level(input.level));
  ORVEN_CHECK(validate_new_password(input.password));
  ORVEN_TRY(LoginIdentity identity, validate_login_identity(input.email, input.username));
  // bcrypt is slow on purpose, so the hash is made before the transaction starts and the write
  // lock is not held meanwhile.
  ORVEN_TRY(std::string password_hash, hash_password(input.password));

  return db_errors_as_failure([&]() -> Result<std::int64_t> {
    Transaction txn(db, Transaction::Mode::Immediate);
    // No row exists yet, so the last argument is 0, where update_user passes the id of the account
    // being edited.
    ORVEN_CHECK(check_user_unique(db, identity.email, identity.username, 0));
    ORVEN_TRY(std::int64_t id, insert_user(db, name, identity.email, identity.username, password_hash, input.level));
    // Written before the commit, so the new account and its audit entry belong to one transaction.
    write_user_audit_log(db, actor_id, "user_dibuat", id, name_and_level(name, input.level));
    txn.commit();
    return id;
  });
}

Status update_user(Db& db, std::int64_t actor_id, std::int64_t id, const UserUpdateInput& input) {
  ORVEN_CHECK(require_admin(db, actor_id));
  ORVEN_TRY(std::string name, validate_user_name(input.name));
  ORVEN_CHECK(require_valid_level(input.level));
  ORVEN_TRY(LoginIdentity identity, validate_login_identity(input.email, input.username));

  return db_errors_as_failure([&]() -> Status {
    Transaction txn(db, Transaction::Mode::Immediate);
    ORVEN_TRY(LevelStatus current, get_user_level_status(db, id));
    // The guards concern only an active Admin being given another level. Renaming an Admin while
    // keeping the level, or promoting a Kasir, skips them. The test on the actor's own id comes
    // first, so demoting oneself is refused even when other Admins exist.
    if (input.level != LEVEL_ADMIN && is_active_admin(current)) {
      if (id == actor_id) return fail("Anda tidak bisa menurunkan level akun Anda sendiri");
      ORVEN_CHECK(require_other_active_admin(db, "Tidak bisa menurunkan level admin terakhir"));
    }
    ORVEN_CHECK(check_user_unique(db, identity.email, identity.username, id));
    // The values go in the order ?1 to ?5, with the id last for the WHERE clause.
    db.query(kUpdateUser).bind_all(name, identity.email, identity.username, input.level, id).run();
    write_user_audit_log(db, actor_id, "user_diubah", id, name_and_level(name, input.level));
    txn.commit();
    return ok();
  });
}

Status delete_user(Db& db, std::int64_t actor_id, std::int64_t id) {
  ORVEN_CHECK(require_admin(db, actor_id));
  // Refused whatever the number of Admins, and before a write lock is taken.
  if (id == actor_id) return fail("Anda tidak bisa menghapus akun Anda sendiri");

  return db_errors_as_failure([&]() -> Status {
    Transaction txn(db, Transaction::Mode::Immediate);
    ORVEN_TRY(LevelStatus current, get_user_level_status(db, id));
    // require_admin ran before the lock, so the actor may have changed since. Say two Admins
    // delete each other at once: the first commit leaves one, and the second call then counts 1
    // under the lock and is refused.
    if (is_active_admin(current)) ORVEN_CHECK(require_other_active_admin(db, "Tidak bisa menghapus admin terakhir"));
    std::int64_t history = db.query(kCountHistory).bind_all(id).first_int64().value_or(0);
    // A single row is enough to keep the account, because the sales and audit tables refer to it
    // by id. The message suggests deactivating it instead.
    if (history >= 1) {
      return fail(fmt::format(
          "User ini sudah punya {} catatan riwayat (transaksi/audit) sehingga tidak bisa dihapus. Nonaktifkan saja.",
          history));
    }
    db.query(kDeleteUser).bind_all(id).run();
    write_user_audit_log(db, actor_id, "user_dihapus", id, nlohmann::ordered_json::object());
    txn.commit();
    return ok();
  });
}

Status set_user_active(Db& db, std::int64_t actor_id, std::int64_t id, bool active) {
  ORVEN_CHECK(require_admin(db, actor_id));
  // Applies to deactivation alone; a call with active = true on one's own account goes on.
  if (!active && id == actor_id) return fail("Anda tidak bisa menonaktifkan akun Anda sendiri");

  return db_errors_as_failure([&]() -> Status {
    Transaction txn(db, Transaction::Mode::Immediate);
    ORVEN_TRY(LevelStatus current, get_user_level_status(db, id));
    // Reactivation cannot lower the number of active Admins, so it skips the count.
    if (!active && is_active_admin(current)) {
      ORVEN_CHECK(require_other_active_admin(db, "Tidak bisa menonaktifkan admin terakhir"));
    }
    // The current state is not compared first, so repeating a call stamps updated_at again and
    // writes another audit entry.
    db.query(kUserAccountsSetActive).bind_all(active, id).run();
    // A deactivated account's tickets end; reactivation does not bring them back.
    if (!active) forget_ticket_nonce(db, id);
    write_user_audit_log(db, actor_id, active ? "user_diaktifkan" : "user_dinonaktifkan", id,
                         nlohmann::ordered_json::object());
    txn.commit();
    return ok();
  });
}

}  // namespace orven::db
