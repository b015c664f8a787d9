// The full backup the administrator makes on demand: one package of the
// database and, by choice, the product photos, plain or sealed.

#include "db/about.h"
#include "db/audit_log.h"
#include "db/backup/parts.h"
#include "db/backup_crypto.h"
#include "db/backup_format.h"
#include "db/codec/unicode_text.h"
#include "db/store/own_files.h"
#include "db/store/task.h"
#include "db/user.h"

namespace orven::db {
namespace {

namespace fs = std::filesystem;

constexpr const char* kNoSavedPassword =
    "Kata sandi backup belum diatur. Atur dulu di bagian Keamanan backup, atau isi kata sandi manual.";

struct PackRequest {
  std::int64_t actor_id = 0;
  std::optional<std::string> dest_dir;
  std::optional<bool> with_media;
  std::optional<std::string> password;
  std::optional<bool> use_saved_password;
};

// A typed password wins; the saved one only when asked for; else none.
Result<std::optional<std::string>> choose_password(const AppHandle& app, const PackRequest& request) {
  if (request.password && !request.password->empty()) return request.password;
  if (!request.use_saved_password.value_or(false)) return std::optional<std::string>();
  ORVEN_TRY(std::optional<std::string> saved, read_backup_password(app));
  if (!saved) return fail(kNoSavedPassword);
  return saved;
}

Result<BackupInfo> backup_pack_job(const AppHandle& app, Db& db, const PackRequest& request) {
  ORVEN_CHECK(require_admin(db, request.actor_id));
  std::string_view chosen = request.dest_dir ? trim_white_space(*request.dest_dir) : std::string_view();
  bool default_folder = chosen.empty();
  fs::path backup_dir = get_backup_dir(app);
  fs::path folder = default_folder ? backup_dir : fs::path(std::string(chosen));
  // A named folder never lies in the program's own folders, its backup
  // folder aside, where the program's own writer puts packages anyway.
  if (!default_folder && !same_folder(folder, backup_dir) && lies_in_own_folder(folder, get_own_folders(app))) {
    return fail(fmt::format("Gagal membuat backup ke {}: {}", path_text(folder),
                            make_error_code(WriteTargetError::OwnFolder).message()));
  }
  ORVEN_TRY(std::optional<std::string> password, choose_password(app, request));
  bool with_media = request.with_media.value_or(true);
  PackOptions options{password, backup_kdf_iterations(db), with_media};
  ORVEN_TRY(PackageServices services, package_services(app, Road::PackagePhotos));
  BackupName name = take_backup_name(app, db, folder, kManualPrefix, kPackageSuffix,
                                     default_folder ? SecondCopy::Yes : SecondCopy::No);
  // The connection goes back once the database is copied into the private
  // tmp folder; one of its own writes the audit row at the end.
  ORVEN_TRY(fs::path written,
            write_backup_package(std::move(db), get_media_dir(app) / "produk", name, kAppVersion, options, services));
  ORVEN_TRY(BackupInfo info, backup_info_from_path(written, OwnFiles(app)));
  // The decision rests on the argument: a named backup folder gets no second copy.
  if (default_folder) copy_to_secondary(app, info, name);
  db = open_db_connection(app);
  write_audit_log(
      db, request.actor_id, "backup.create", "backup", 0,
      Json{{"file", info.name}, {"paket", true}, {"terenkripsi", password.has_value()}, {"foto", with_media}});
  return info;
}

}  // namespace

Result<PackageServices> package_services(const AppHandle& app, Road photo_road) {
  ORVEN_TRY(platform::OwnPath tmp_dir, get_tmp_dir(app));
  return PackageServices{tmp_dir, copy_database_to_scratch_file,
                         [&app](const std::string& created_at) {
                           return db_errors_as_failure([&] {
                             Db db = open_db_connection(app);
                             return write_sync_metadata(db, kLastBackupAtKey, created_at);
                           });
                         },
                         std::make_shared<const OwnFiles>(app), photo_road};
}

Result<Json> db_backup_pack(const Args& args, const CommandContext& ctx) {
  PackRequest request;
  request.actor_id = args.i64("actorId");
  if (auto dest = chosen_folder(args["destDir"])) request.dest_dir = dest->native();
  request.with_media = args.opt_boolean("withMedia");
  request.password = args.opt_text("password");
  request.use_saved_password = args.opt_boolean("useSavedPassword");
  return run_task(ctx, {}, [&](Db& db) { return backup_pack_job(ctx.app, db, request); });
}

}  // namespace orven::db
