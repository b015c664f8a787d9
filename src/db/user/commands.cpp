// The thirteen user commands: each decodes its arguments, then does its work
// as one task on the blocking pool with a connection of its own.

#include <fmt/format.h>

#include "db/store/connection.h"
#include "db/store/task.h"
#include "db/user.h"
#include "db/user/user_internal.h"

namespace orven::db {

using namespace user_detail;

namespace {

// The arguments are decoded into local strings before the task starts. The lambda borrows them by
// reference, which works because run_task hands back the finished result before this function
// returns. The other commands with arguments follow the same pattern.
Result<Json> db_login_user(const Args& args, const CommandContext& ctx) {
  std::string identifier = args.text("identifier");
  std::string password = args.text("password");
  return run_task(ctx, {}, [&](Db& db) {
    // The process-wide table of attempts, and the time of this one read once
    // the connection is open.
    LoginAttempts& table = login_attempts();
    return login_user(db, table, identifier, password, table.clock());
  });
}

Result<Json> db_setup_status(const Args& /*args*/, const CommandContext& ctx) {
  // Takes no arguments and no acting user, since it has to answer before the first account exists.
  return run_task(ctx, {}, [](Db& db) { return setup_status(db); });
}

Result<Json> db_setup_initialize(const Args& args, const CommandContext& ctx) {
  // The 7 equals the number of fields read below, as 5 and 4 do for the two user records further
  // down. When a field is added or removed, change the number with it.
  auto r = args["data"].record("SetupInput", 7);
  SetupInput input;
  input.nama_toko = r["nama_toko"].text();
  // The opt_text fields may be absent, the text fields may not. Address, telephone, e-mail and
  // user name are optional at this stage; rules that combine them are left to the work behind the
  // command.
  input.alamat = r["alamat"].opt_text();
  input.telepon = r["telepon"].opt_text();
  input.admin_nama = r["admin_nama"].text();
  input.admin_email = r["admin_email"].opt_text();
  input.admin_username = r["admin_username"].opt_text();
  input.admin_password = r["admin_password"].text();
  return run_task(ctx, {}, [&](Db& db) { return setup_initialize(db, input); });
}

Result<Json> db_get_users(const Args& args, const CommandContext& ctx) {
  std::int64_t actor_id = args.i64("actorId");
  // The decoder only reads actorId. Whether that user is an active Admin is decided in list_users,
  // on the task's own connection.
  return run_task(ctx, {}, [&](Db& db) { return list_users(db, actor_id); });
}

Result<Json> db_create_user(const Args& args, const CommandContext& ctx) {
  std::int64_t actor_id = args.i64("actorId");
  auto r = args["data"].record("UserCreateInput", 5);
  UserCreateInput input;
  input.name = r["name"].text();
  // E-mail and user name are each optional here; create_user passes the pair to
  // validate_login_identity, which judges them together.
  input.email = r["email"].opt_text();
  input.username = r["username"].opt_text();
  input.password = r["password"].text();
  input.level = r["level"].i64();
  return run_task(ctx, {}, [&](Db& db) { return create_user(db, actor_id, input); });
}

// The record carries no password and no active flag. Those go through db_reset_user_password and
// db_set_user_active, which write their own audit entries.
Result<Json> db_update_user(const Args& args, const CommandContext& ctx) {
  std::int64_t actor_id = args.i64("actorId");
  std::int64_t id = args.i64("id");
  auto r = args["data"].record("UserUpdateInput", 4);
  UserUpdateInput input;
  input.name = r["name"].text();
  input.email = r["email"].opt_text();
  input.username = r["username"].opt_text();
  input.level = r["level"].i64();
  return run_task(ctx, {}, [&](Db& db) { return update_user(db, actor_id, id, input); });
}

// Both ids are needed: actorId is who asks, id is the account to remove, and delete_user refuses
// when they are equal.
Result<Json> db_delete_user(const Args& args, const CommandContext& ctx) {
  std::int64_t actor_id = args.i64("actorId");
  std::int64_t id = args.i64("id");
  return run_task(ctx, {}, [&](Db& db) { return delete_user(db, actor_id, id); });
}

Result<Json> db_set_user_active(const Args& args, const CommandContext& ctx) {
  std::int64_t actor_id = args.i64("actorId");
  std::int64_t id = args.i64("id");
  // One command serves both directions: true reactivates the account, false deactivates it and
  // ends its tickets.
  bool active = args.boolean("active");
  return run_task(ctx, {}, [&](Db& db) { return set_user_active(db, actor_id, id, active); });
}

// Needs no table of attempts, because the Admin gives no old password that could be guessed wrong.
Result<Json> db_reset_user_password(const Args& args, const CommandContext& ctx) {
  std::int64_t actor_id = args.i64("actorId");
  std::int64_t id = args.i64("id");
  std::string new_password = args.text("newPassword");
  return run_task(ctx, {}, [&](Db& db) { return reset_user_password(db, actor_id, id, new_password); });
}

// userId is both the acting user and the account changed, so there is no separate actorId. The row
// in kUserCommands therefore names "/userId".
Result<Json> db_change_password(const Args& args, const CommandContext& ctx) {
  std::int64_t user_id = args.i64("userId");
  std::string old_password = args.text("oldPassword");
  std::string new_password = args.text("newPassword");
  return run_task(ctx, {}, [&](Db& db) {
    LoginAttempts& table = login_attempts();
    // The same process-wide table as for sign-in, but change_password counts under a key made from
    // the account id. The clock is read inside the task, so time spent waiting for a connection
    // does not make the reading stale.
    return change_password(db, table, user_id, old_password, new_password, table.clock());
  });
}

Result<Json> db_recovery_key_status(const Args& args, const CommandContext& ctx) {
  std::int64_t actor_id = args.i64("actorId");
  return run_task(ctx, {}, [&](Db& db) { return recovery_key_status(db, actor_id); });
}

// Asks for the Admin's password again although the user is signed in, since success replaces the
// stored recovery key.
Result<Json> db_regenerate_recovery_key(const Args& args, const CommandContext& ctx) {
  std::int64_t actor_id = args.i64("actorId");
  std::string password = args.text("password");
  return run_task(ctx, {}, [&](Db& db) {
    LoginAttempts& table = login_attempts();
    return regenerate_recovery_key(db, table, actor_id, password, table.clock());
  });
}

// There is no actorId because nobody is signed in; the recovery key stands in for the Admin check.
// On success the result is a fresh recovery key, which the caller has to show, as only its hash is
// stored.
Result<Json> db_recover_admin_password(const Args& args, const CommandContext& ctx) {
  std::string identifier = args.text("identifier");
  std::string recovery_key = args.text("recoveryKey");
  std::string new_password = args.text("newPassword");
  return run_task(ctx, {}, [&](Db& db) {
    LoginAttempts& table = login_attempts();
    return recover_admin_password(db, table, identifier, recovery_key, new_password, table.clock());
  });
}

// Public: what the sign-in, first-run and forgotten-password screens call
// before anyone is signed in. The rest need a signed-in user; the Admin-only
// ones check the acting user themselves.
constexpr CommandRow kUserCommands[] = {
    reading({"db_setup_status", db_setup_status, Access::Public, Pool::Blocking}),
    {"db_setup_initialize", db_setup_initialize, Access::Public, Pool::Blocking, "/actorId", "/user/id"},
    {"db_login_user", db_login_user, Access::Public, Pool::Blocking, "/actorId", "/id"},
    {"db_recover_admin_password", db_recover_admin_password, Access::Public, Pool::Blocking},
    reading({"db_get_users", db_get_users, Access::SignedIn, Pool::Blocking}),
    {"db_create_user", db_create_user, Access::SignedIn, Pool::Blocking},
    {"db_update_user", db_update_user, Access::SignedIn, Pool::Blocking},
    {"db_delete_user", db_delete_user, Access::SignedIn, Pool::Blocking},
    {"db_set_user_active", db_set_user_active, Access::SignedIn, Pool::Blocking},
    {"db_reset_user_password", db_reset_user_password, Access::SignedIn, Pool::Blocking},
    {"db_change_password", db_change_password, Access::SignedIn, Pool::Blocking, "/userId", {}, true},
    reading({"db_recovery_key_status", db_recovery_key_status, Access::SignedIn, Pool::Blocking}),
    {"db_regenerate_recovery_key", db_regenerate_recovery_key, Access::SignedIn, Pool::Blocking},
};

}  // namespace

// The span points at a constant array that lives as long as the program, so callers may keep it.
std::span<const CommandRow> user_commands() { return kUserCommands; }

}  // namespace orven::db
