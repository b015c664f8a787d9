#pragma once
// User accounts and access: the account store and the acting-user check,
// sign-in with its failed-attempt throttle, first-run setup, account
// management, passwords and the administrator recovery key.
//
// Every operation takes the caller's open connection and answers its result
// or one message text; a database failure becomes its text (db_errors_as_failure).

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/command.h"
#include "base/result.h"
#include "db/store/database.h"

namespace orven::db {

// ---- Account store and the acting-user check -------------------------------

inline constexpr std::int64_t LEVEL_ADMIN = 1;
inline constexpr std::int64_t LEVEL_KASIR = 2;

// The internal domain of placeholder addresses of accounts without an e-mail.
inline constexpr std::string_view RESERVED_EMAIL_DOMAIN = "pengguna.orven.invalid";

// A user as login and first-run setup answer it; a placeholder e-mail is null.
struct UserRecord {
  std::int64_t id = 0;
  std::string name;
  std::optional<std::string> email;
  std::optional<std::string> username;
  std::int64_t level = 0;
};
void to_json(nlohmann::ordered_json& j, const UserRecord& r);

struct LevelStatus {
  std::int64_t level = 0;
  std::int64_t is_active = 0;
};

inline constexpr const char* kAdminOnly = "Aksi ini hanya untuk Admin";

// Succeeds only for an existing user with level 1 and is_active 1; otherwise
// "Aksi ini hanya untuk Admin", or the database error's text.
Status require_admin(Db& db, std::int64_t actor_id);
// Whether a user with this id exists and is active. Throws DbError.
bool is_active_user(Db& db, std::int64_t user_id);
// The account's level and activity, or "User tidak ditemukan".
Result<LevelStatus> get_user_level_status(Db& db, std::int64_t id);
// The number of accounts with level 1 and is_active 1.
Result<std::int64_t> count_active_admins(Db& db);
// The account as a UserRecord; a missing row is a database error.
Result<UserRecord> get_user_by_id(Db& db, std::int64_t id);
// Inserts an active account; answers its id.
Result<std::int64_t> insert_user(Db& db, std::string_view name, std::string_view email,
                                 const std::optional<std::string>& username, std::string_view password_hash,
                                 std::int64_t level);
// The stored e-mail, or none when it is a placeholder address.
std::optional<std::string> public_email(std::string_view stored_email);
// The value of a secret, or none when the key has no row.
Result<std::optional<std::string>> get_app_secret(Db& db, std::string_view key);
// Stores a secret, replacing the value and time of an existing key.
Status set_app_secret(Db& db, std::string_view key, std::string_view value);

// ---- The per-account value signed into acting-user tickets -----------------
//
// A ticket signs the user id together with the account's current value, so it
// ends when the value does: the row goes with the account (a reused id gets
// a new value) and is forgotten when the account is deactivated or its
// password changes; the next sign-in makes a new one.

// Creates the table when missing; run at every start after the migrations,
// without changing the schema version.
void ensure_ticket_nonce_table(Db& db);
// The account's current value, made when it has none. Throws DbError.
std::string ticket_nonce_for_issue(Db& db, std::int64_t user_id);
// The account's current value; none when it has none. Throws DbError.
std::optional<std::string> ticket_nonce(Db& db, std::int64_t user_id);
// Ends every ticket of the account, inside the caller's transaction. Throws DbError.
void forget_ticket_nonce(Db& db, std::int64_t user_id);

// ---- Account rules ---------------------------------------------------------

// The trimmed text, or none when absent or only white space.
std::optional<std::string> trim_to_option(const std::optional<std::string>& value);
// The trimmed display name, or "Nama wajib diisi" / "Nama maksimal 100 karakter".
Result<std::string> validate_user_name(std::string_view name);

struct LoginIdentity {
  std::string email;  // the address to store (a placeholder when none was given)
  std::optional<std::string> username;
};
// The e-mail and username to store, or the first refusal (the username is
// checked before the e-mail).
Result<LoginIdentity> validate_login_identity(const std::optional<std::string>& email,
                                              const std::optional<std::string>& username);
// Refuses a password shorter than 8 characters or made of white space only.
Status validate_new_password(std::string_view password);
// Refuses a username or e-mail that another account (other than exclude_id) has.
Status check_user_unique(Db& db, std::string_view email, const std::optional<std::string>& username,
                         std::int64_t exclude_id);

// ---- Password hashes and the recovery key -----------------------------------

// bcrypt "$2b$" at cost 12 over the first 72 bytes of the password, or
// "Gagal memproses password: " with the cause.
Result<std::string> hash_password(std::string_view password);
// True only when the stored text is a 60-character $2a$/$2b$/$2y$ hash that
// the password confirms (compared in constant time).
bool verify_password(std::string_view password, std::string_view stored_hash);
// The hash a login naming no account is verified against, built once.
const std::string& dummy_password_hash();

inline constexpr std::string_view RECOVERY_KEY_ALPHABET = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
inline constexpr std::string_view kRecoveryHashKey = "recovery_hash";

// A new key in display form (six groups of four symbols joined by "-").
Result<std::string> generate_recovery_key();
// The ASCII letters and digits of the text, upper-cased.
std::string normalize_recovery_key(std::string_view text);
// Generates a key, stores the hash of its normalised form and answers its
// display form; inside the caller's transaction when one is open.
Result<std::string> store_new_recovery_key(Db& db);

// Appends the user module's audit row (tabel "users"); a failure is only logged.
void write_user_audit_log(Db& db, std::int64_t actor_id, std::string_view aksi, std::int64_t ref_id,
                          const nlohmann::ordered_json& detail);

// ---- The failed-attempt throttle ---------------------------------------------

using MonoTime = std::chrono::steady_clock::time_point;

struct AttemptState {
  std::uint32_t fails = 0;
  std::optional<MonoTime> locked_until;
};

// Failed attempts per key, in memory only, each under the key's digest
// (attempt_entry_key), so a long invented login name costs no more than a
// short one. The clock is the process's monotonic clock unless a test gives
// its own.
struct LoginAttempts {
  using Clock = std::function<MonoTime()>;
  explicit LoginAttempts(Clock clock_fn = [] { return std::chrono::steady_clock::now(); })
      : clock(std::move(clock_fn)) {}
  Clock clock;
  std::mutex mutex;
  std::unordered_map<std::string, AttemptState> entries;
};

// Past this many keys a failure first evicts the keys that are not locked.
inline constexpr std::size_t kLoginAttemptsLimit = 1000;

// The process-wide table, built on first use.
LoginAttempts& login_attempts();

// "Terlalu banyak percobaan gagal. Coba lagi dalam {n} detik." while the key is locked.
Status check_login_lockout(LoginAttempts& table, std::string_view key, MonoTime now);
// Counts one failure; the fifth and later lock the key (5 s doubling, at most 300 s).
void record_login_failure(LoginAttempts& table, std::string_view key, MonoTime now);
void clear_login_failures(LoginAttempts& table, std::string_view key);

// The throttle key of a login identifier: trimmed and lower-cased.
std::string login_key(std::string_view identifier);
// The entry of a throttle key in LoginAttempts::entries: its SHA-256.
std::string attempt_entry_key(std::string_view key);

// ---- Sign-in and first-run setup ------------------------------------------------

Result<UserRecord> login_user(Db& db, LoginAttempts& table, std::string_view identifier, std::string_view password,
                              MonoTime now);

struct SetupInput {
  std::string nama_toko;
  std::optional<std::string> alamat;
  std::optional<std::string> telepon;
  std::string admin_nama;
  std::optional<std::string> admin_email;
  std::optional<std::string> admin_username;
  std::string admin_password;
};

struct SetupStatus {
  bool needs_setup = false;
};
void to_json(nlohmann::ordered_json& j, const SetupStatus& s);

struct SetupResult {
  UserRecord user;
  std::string recovery_key;
};
void to_json(nlohmann::ordered_json& j, const SetupResult& r);

Result<SetupStatus> setup_status(Db& db);
Result<SetupResult> setup_initialize(Db& db, const SetupInput& input);

// ---- Account management ------------------------------------------------------------

struct UserCreateInput {
  std::string name;
  std::optional<std::string> email;
  std::optional<std::string> username;
  std::string password;
  std::int64_t level = 0;
};

struct UserUpdateInput {
  std::string name;
  std::optional<std::string> email;
  std::optional<std::string> username;
  std::int64_t level = 0;
};

struct UserListRow {
  std::int64_t id = 0;
  std::string name;
  std::optional<std::string> email;
  std::optional<std::string> username;
  std::int64_t level = 0;
  bool is_active = false;
  std::optional<std::string> last_login_at;
  std::optional<std::string> created_at;
  std::int64_t jumlah_transaksi = 0;
};
void to_json(nlohmann::ordered_json& j, const UserListRow& r);

Result<std::vector<UserListRow>> list_users(Db& db, std::int64_t actor_id);
Result<std::int64_t> create_user(Db& db, std::int64_t actor_id, const UserCreateInput& input);
Status update_user(Db& db, std::int64_t actor_id, std::int64_t id, const UserUpdateInput& input);
Status delete_user(Db& db, std::int64_t actor_id, std::int64_t id);
Status set_user_active(Db& db, std::int64_t actor_id, std::int64_t id, bool active);

// ---- Passwords and the recovery key ----------------------------------------------------

Status change_password(Db& db, LoginAttempts& table, std::int64_t id, std::string_view old_password,
                       std::string_view new_password, MonoTime now);
Status reset_user_password(Db& db, std::int64_t actor_id, std::int64_t target_id, std::string_view new_password);
// True when a recovery key is stored.
Result<bool> recovery_key_status(Db& db, std::int64_t actor_id);
Result<std::string> regenerate_recovery_key(Db& db, LoginAttempts& table, std::int64_t actor_id,
                                            std::string_view password, MonoTime now);
Result<std::string> recover_admin_password(Db& db, LoginAttempts& table, std::string_view identifier,
                                           std::string_view typed_key, std::string_view new_password, MonoTime now);

// ---- Commands -----------------------------------------------------------------

// The thirteen user commands, each run as one task on the blocking pool.
std::span<const CommandRow> user_commands();

}  // namespace orven::db
