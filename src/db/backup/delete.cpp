// Deletes one file of the backup folder, named by the page.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "db/audit_log.h"
#include "db/backup/parts.h"
#include "db/backup_format.h"
#include "db/codec/unicode_text.h"
#include "db/store/task.h"
#include "db/user.h"
#include "platform/file_entries.h"
#include "platform/private_files.h"

namespace orven::db {
namespace {

constexpr const char* kInvalidName = "Nama file backup tidak valid";
constexpr const char* kBackupDeleteNotFound = "File backup tidak ditemukan";

// One name inside the backup folder: a control character (U+0000 would cut
// the name short for the system) or a path step never passes.
bool is_valid_backup_name(std::string_view name) {
  if (!name.ends_with(kPlainSuffix) && !name.ends_with(kPackageSuffix)) return false;
  if (name == "." || name == ".." || contains_control(name)) return false;
  return name.find('/') == std::string_view::npos && name.find('\\') == std::string_view::npos &&
         name.find("..") == std::string_view::npos;
}

// Unlinks the regular file `name` of `folder`, by the folder's descriptor, so
// nothing outside it can be reached.
Status delete_in_folder(const std::filesystem::path& folder, const std::string& name) {
  platform::Fd folder_fd(-1);
  if (platform::open_own_folder(folder, folder_fd)) return fail(kBackupDeleteNotFound);
  const int dir_fd = folder_fd.get();
  struct stat st {};
  Status result = ok();
  if (platform::look_at_entry_in(dir_fd, name, st) || !S_ISREG(st.st_mode)) {
    result = fail(kBackupDeleteNotFound);
  } else if (std::error_code ec = platform::remove_entry_in(dir_fd, name)) {
    result = fail(fmt::format("Gagal menghapus {}: {}", name, ec.message()));
  }
  return result;
}

}  // namespace

Result<Json> db_delete_backup(const Args& args, const CommandContext& ctx) {
  std::int64_t actor_id = args.i64("actorId");
  std::string name = args.text("name");
  return run_task(ctx, {}, [&](Db& db) -> Status {
    ORVEN_CHECK(require_admin(db, actor_id));
    if (!is_valid_backup_name(name)) return fail(kInvalidName);
    ORVEN_CHECK(delete_in_folder(get_backup_dir(ctx.app), name));
    write_audit_log(db, actor_id, "backup.delete", "backup", 0, Json{{"file", name}});
    return ok();
  });
}

}  // namespace orven::db
