// The record of one backup file, and the kind its name gives.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include <array>
#include <cerrno>
#include <ctime>
#include <system_error>

#include "db/backup.h"
#include "db/backup_format.h"
#include "db/codec/unicode_text.h"
#include "db/store/front_door.h"
#include "db/store/own_files.h"

namespace orven::db {
namespace {

namespace fs = std::filesystem;

struct KindByPrefix {
  std::string_view prefix;
  std::string_view kind;
};

// Letter case significant; the first match wins.
constexpr KindByPrefix kBackupBackupInfoKinds[] = {
    {kManualPrefix, kKindManual},         {kAutoPrefix, kKindAuto},         {kPreMigratePrefix, kKindPreMigrate},
    {kPreRestorePrefix, kKindPreRestore}, {kPreResetPrefix, kKindPreReset}, {kPreImportPrefix, kKindPreImport},
};

constexpr DoorTexts kBackupInfoTexts = {"Gagal membaca {1}: {0}", "Gagal membaca {1}: {0}",
                                        "File terlalu besar (maksimal {} MB)", "Gagal membaca {1}: {0}"};

// The fixed-width, zero-padded text, largest unit first, lets db_list_backups order files by
// comparing strings. A time that localtime_r cannot convert gives empty text, not an error. The
// text of a four-digit year takes 19 characters, so the buffer has room to spare.
std::string local_time_text(std::time_t t) {
  std::tm tm{};
  if (localtime_r(&t, &tm) == nullptr) return "";
  char buf[32];
  return std::string(buf, std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm));
}

}  // namespace

// The keys are what the page reads. backup_info_from_path does not set salinan_kedua, so a caller
// that knows it must fill it in.
void to_json(Json& j, const BackupInfo& info) {
  j = Json{{"name", info.name},          {"path", info.path}, {"size_bytes", info.size_bytes},
           {"modified", info.modified},  {"kind", info.kind}, {"salinan_kedua", json_or_null(info.salinan_kedua)},
           {"encrypted", info.encrypted}};
}

std::string_view backup_kind(std::string_view name) {
  for (const KindByPrefix& k : kBackupBackupInfoKinds) {
    if (name.starts_with(k.prefix)) return k.kind;
  }
  return kKindOther;
}

Result<BackupInfo> backup_info_from_path(const fs::path& path, const OwnFiles& own) {
  // Through the front door: a link is not followed, a pipe not waited on,
  // and pos.db under a backup's name is never opened (closing it would drop
  // SQLite's locks).
  DoorAnswer door = pass_door(Road::BackupList, own, AT_FDCWD, path);
  if (!door.file) return fail(door_message(door.failure, kBackupInfoTexts, path));
  // Size, time and the encryption mark all come from the file the door opened, so a rename after
  // that cannot mix two files in one record.
  const struct stat& st = door.file->stat();
  BackupInfo info;
  info.name = path_text(path.filename());
  info.path = path_text(path);
  info.size_bytes = static_cast<std::uint64_t>(st.st_size);
  info.modified = local_time_text(st.st_mtime);
  info.kind = std::string(backup_kind(info.name));
  // The extension is tested first, so other files are not read, and one without the package
  // extension counts as unencrypted whatever its bytes.
  info.encrypted = has_package_extension(path) && is_encrypted_backup(door.file->fd());
  return info;
}

bool has_package_extension(const fs::path& path) {
  std::string extension = path_text(path.extension());
  // The size test comes before substr(1) drops the dot: no extension, or a bare ".", is refused.
  return extension.size() > 1 && equals_ignoring_ascii_case(std::string_view(extension).substr(1), kPackageExtension);
}

bool is_encrypted_backup(int fd) {
  std::array<char, kContainerMagic.size()> head{};
  std::size_t got = 0;
  while (got < head.size()) {
    // Reads by offset, leaving the descriptor's position alone. A short read continues where it
    // stopped: after 3 bytes the next read starts at offset 3.
    ssize_t n = ::pread(fd, head.data() + got, head.size() - got, static_cast<off_t>(got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  // A read error or a file shorter than the magic ends the loop early and counts as not encrypted.
  return got == head.size() && std::string_view(head.data(), head.size()) == kContainerMagic;
}

}  // namespace orven::db
