// First-run setup: the shop's settings, the standard units and category, the
// first Admin and the recovery key, in one step.

#include <array>

#include "db/codec/unicode_text.h"
#include "db/setting.h"
#include "db/user.h"
#include "db/user/user_internal.h"

namespace orven::db {

using namespace user_detail;

namespace {

constexpr std::string_view kAlreadySetUp = "Aplikasi sudah diatur. Silakan login.";

// MIN over an empty table still answers one row, holding NULL, so a missing settings row shows up
// as a null value and not as an absent row.
constexpr std::string_view kFirstSettingId = "SELECT MIN(id_setting) FROM setting";
constexpr std::string_view kUpdateSetting =
    "UPDATE setting SET nama_perusahaan = ?1, alamat = ?2, telepon = ?3, updated_at = datetime('now','localtime') "
    "WHERE id_setting = ?4";
// Runs only when the table has no row to update, so the fixed id 1 cannot collide with an existing
// one.
constexpr std::string_view kInsertSetting =
    "INSERT INTO setting (id_setting, nama_perusahaan, alamat, telepon, lebar_kertas, tipe_nota, format_struk, "
    "path_logo, path_kartu_member, created_at, updated_at) "
    "VALUES (1, ?1, ?2, ?3, '80mm', 'thermal', '2baris', '', '', datetime('now','localtime'), "
    "datetime('now','localtime'))";
// OR IGNORE passes over a unit that a uniqueness constraint already holds, so leftovers of earlier
// data do not stop the setup.
constexpr std::string_view kSeedUnit =
    "INSERT OR IGNORE INTO data_satuan (nama_satuan, urutan, created_at, updated_at) "
    "VALUES (?1, ?2, datetime('now','localtime'), datetime('now','localtime'))";
constexpr std::string_view kSeedCategory =
    "INSERT OR IGNORE INTO kategori (nama_kategori, slug, urutan, created_at, updated_at) "
    "VALUES (?1, ?2, 1, datetime('now','localtime'), datetime('now','localtime'))";

// The order here becomes the stored urutan: PCS gets 1, BOX 2, and so on to PACK with 7.
constexpr std::array<std::string_view, 7> kStandardUnits = {"PCS", "BOX", "LUSIN", "KG", "GRAM", "LITER", "PACK"};
constexpr std::string_view kStandardCategory = "Umum";

}  // namespace

void to_json(nlohmann::ordered_json& j, const SetupStatus& s) {
  j = nlohmann::ordered_json{{"needs_setup", s.needs_setup}};
}

void to_json(nlohmann::ordered_json& j, const SetupResult& r) {
  j = nlohmann::ordered_json{{"user", r.user}, {"recovery_key", r.recovery_key}};
}

// Only active Admins count, so a database whose Admin accounts are all deactivated asks for setup
// again.
Result<SetupStatus> setup_status(Db& db) {
  ORVEN_TRY(std::int64_t admins, count_active_admins(db));
  return SetupStatus{admins == 0};
}

Result<SetupResult> setup_initialize(Db& db, const SetupInput& input) {
  // A cheap early refusal, taken without the write lock, that spares the two slow hashes. The
  // count that decides is the one repeated inside the transaction.
  ORVEN_TRY(std::int64_t admins, count_active_admins(db));
  if (admins != 0) return fail(std::string(kAlreadySetUp));

  std::string nama_toko(trim_white_space(input.nama_toko));
  ORVEN_CHECK(check_shop_name(input.nama_toko));
  // A blank address is stored as NULL, a blank phone number as an empty text.
  std::optional<std::string> alamat = trim_to_option(input.alamat);
  std::string telepon = trim_to_option(input.telepon).value_or("");
  ORVEN_TRY(std::string admin_nama, validate_user_name(input.admin_nama));
  ORVEN_TRY(LoginIdentity identity, validate_login_identity(input.admin_email, input.admin_username));
  ORVEN_CHECK(validate_new_password(input.admin_password));

  // Both bcrypt hashes before the write transaction, so it stays short.
  ORVEN_TRY(std::string password_hash, hash_password(input.admin_password));
  ORVEN_TRY(std::string recovery_key, generate_recovery_key());
  // The hash is of the normalized key, so a key typed in later must pass through
  // normalize_recovery_key before it is compared.
  ORVEN_TRY(std::string recovery_hash, hash_password(normalize_recovery_key(recovery_key)));

  return db_errors_as_failure([&]() -> Result<SetupResult> {
    // The write lock before the second count, so two setups cannot both pass it.
    Transaction txn(db, Transaction::Mode::Immediate);
    ORVEN_TRY(std::int64_t admins_now, count_active_admins(db));
    if (admins_now != 0) return fail(std::string(kAlreadySetUp));
    // The account has no id yet; 0 as the id to leave out makes the check look at the existing
    // accounts.
    ORVEN_CHECK(check_user_unique(db, identity.email, identity.username, 0));

    std::optional<std::int64_t> first;
    if (auto q = db.query(kFirstSettingId); q.step()) first = q.opt_int64(0);
    if (first) {
      // Only the name, address and phone change here; paper width, receipt format and logo paths
      // keep the values the row already has.
      db.query(kUpdateSetting).bind_all(nama_toko, alamat, telepon, *first).run();
    } else {
      db.query(kInsertSetting).bind_all(nama_toko, alamat, telepon).run();
    }
    std::int64_t urutan = 1;
    for (std::string_view unit : kStandardUnits) db.query(kSeedUnit).bind_all(unit, urutan++).run();
    // The slug is the name in lower case: "Umum" gives "umum".
    db.query(kSeedCategory).bind_all(kStandardCategory, to_lower(kStandardCategory)).run();

    // From here on a failed step returns before commit(), so neither the account nor the settings
    // written above are committed without the rest.
    ORVEN_TRY(std::int64_t admin_id,
              insert_user(db, admin_nama, identity.email, identity.username, password_hash, LEVEL_ADMIN));
    ORVEN_CHECK(set_app_secret(db, kRecoveryHashKey, recovery_hash));
    // The new Admin is both the account that acted and the record acted on, which is why the entry
    // has to follow the insert.
    write_user_audit_log(db, admin_id, "setup_awal", admin_id, nlohmann::ordered_json{{"nama_toko", nama_toko}});
    // Read before the commit: once committed, the answer must carry the key.
    ORVEN_TRY(UserRecord admin, get_user_by_id(db, admin_id));
    txn.commit();
    // The plain recovery key leaves the function only in this result. The database holds just its
    // hash, so the key cannot be read back later.
    return SetupResult{std::move(admin), std::move(recovery_key)};
  });
}

}  // namespace orven::db
