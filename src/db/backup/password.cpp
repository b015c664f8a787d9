// The saved backup password. It lives in a file of its own in the private
// data folder, never in pos.db: every backup copies pos.db, and a password
// kept there would travel inside the packages it seals.

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "base/log.h"
#include "db/audit_log.h"
#include "db/backup.h"
#include "db/backup/parts.h"
#include "db/backup_format.h"
#include "db/codec/unicode_text.h"
#include "db/store/own_files.h"
#include "db/store/task.h"
#include "db/user.h"
#include "platform/file_entries.h"
#include "platform/os_error.h"
#include "platform/private_files.h"

namespace orven::db {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kMinChars = 8;
constexpr std::size_t kMaxChars = 256;
constexpr std::string_view kLegacySecretKey = "backup_password";
constexpr std::string_view kSelectLegacy = "SELECT value FROM app_secret WHERE key = ?1";
constexpr std::string_view kDeleteLegacy = "DELETE FROM app_secret WHERE key = ?1";

platform::OwnPath password_file(const AppHandle& app) { return get_data_dir(app) / kPasswordFileName; }

Failure write_failed(const fs::path& file, std::error_code ec) {
  return fail(fmt::format("Gagal menulis {}: {}", path_text(file), ec.message()));
}

// Replaces the file whole: a cut-off write leaves the old password in place.
Status write_password_file(const fs::path& file, std::string_view password) {
  platform::PartialFile out(file);
  if (out.error()) return write_failed(file, out.error());
  if (auto ec = out.write_all(password)) return write_failed(file, ec);
  if (auto ec = out.commit(platform::PartialFile::Mode::Replace)) return write_failed(file, ec);
  return ok();
}

Status remove_password_file(const fs::path& file) {
  std::error_code ec = platform::remove_entry(file);
  if (ec && ec != std::errc::no_such_file_or_directory) return write_failed(file, ec);
  return ok();
}

}  // namespace

Result<std::optional<std::string>> read_backup_password(const AppHandle& app) {
  platform::OwnPath file = password_file(app);
  auto failed = [&](std::error_code ec) {
    return fail(fmt::format("Gagal membaca {}: {}", path_text(file), ec.message()));
  };
  platform::Fd opened(-1);
  if (std::error_code ec = platform::open_own_file(file, opened)) {
    if (ec == std::errc::no_such_file_or_directory) return std::optional<std::string>();
    return failed(ec);
  }
  int fd = opened.release();
  std::string bytes;
  char buf[512];
  std::error_code error;
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) error = platform::last_os_error();
    if (n <= 0) break;
    bytes.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  if (error) return failed(error);
  if (bytes.empty()) return std::optional<std::string>();
  return std::optional<std::string>(std::move(bytes));
}

Status set_backup_password(const AppHandle& app, Db& db, std::int64_t actor_id, std::string_view password,
                           std::string_view confirm) {
  ORVEN_CHECK(require_admin(db, actor_id));
  if (password != confirm) return fail("Konfirmasi kata sandi tidak sama");
  std::size_t chars = char_count(password);
  if (chars < kMinChars) return fail(fmt::format("Kata sandi backup minimal {} karakter", kMinChars));
  if (chars > kMaxChars) return fail(fmt::format("Kata sandi backup maksimal {} karakter", kMaxChars));
  return write_password_file(password_file(app), password);
}

// An older version kept the password as a row of app_secret. The row goes in
// every case, its page overwritten, unless its value could not be saved in
// the file: then the next start tries again rather than lose it.
void move_legacy_password(const AppHandle& app, Db& db) {
  try {
    auto legacy = db.query(kSelectLegacy).bind_all(kLegacySecretKey).first_text();
    if (!legacy) return;
    fs::path file = password_file(app);
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(file, ec))) {
      if (auto written = write_password_file(file, *legacy); !written) {
        log::warn(kBackupLog, "{}", written.error());
        return;
      }
    }
    db.exec("PRAGMA secure_delete = ON");
    db.query(kDeleteLegacy).bind_all(kLegacySecretKey).run();
    db.exec("PRAGMA secure_delete = OFF");
    // Older pages of the table still hold the value in the log file until
    // it is written back and cut.
    db.exec("PRAGMA wal_checkpoint(TRUNCATE)");
  } catch (const DbError& e) {
    log::warn(kBackupLog, "Gagal memindahkan kata sandi backup: {}", e.what());
  }
}

Result<Json> db_backup_set_password(const Args& args, const CommandContext& ctx) {
  std::int64_t actor_id = args.i64("actorId");
  std::string password = args.text("password");
  std::string confirm = args.text("confirm");
  return run_task(ctx, {}, [&](Db& db) -> Status {
    ORVEN_CHECK(set_backup_password(ctx.app, db, actor_id, password, confirm));
    write_audit_log(db, actor_id, "backup.password_set", "backup", 0, Json::object());
    return ok();
  });
}

Result<Json> db_backup_clear_password(const Args& args, const CommandContext& ctx) {
  std::int64_t actor_id = args.i64("actorId");
  return run_task(ctx, {}, [&](Db& db) -> Status {
    ORVEN_CHECK(require_admin(db, actor_id));
    ORVEN_CHECK(remove_password_file(password_file(ctx.app)));
    write_audit_log(db, actor_id, "backup.password_clear", "backup", 0, Json::object());
    return ok();
  });
}

}  // namespace orven::db
