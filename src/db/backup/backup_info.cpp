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

std::string local_time_text(std::time_t t) {
  std::tm tm{};
  if (localtime_r(&t, &tm) == nullptr) return "";
  char buf[32];
  return std::string(buf, std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm));
}

}  // namespace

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

Result<BackupInfo> backup_info_from_path(const fs::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    return fail(
        fmt::format("Gagal membaca {}: {}", path_text(path), std::error_code(errno, std::system_category()).message()));
  }
  BackupInfo info;
  info.name = path_text(path.filename());
  info.path = path_text(path);
  info.size_bytes = static_cast<std::uint64_t>(st.st_size);
  info.modified = local_time_text(st.st_mtime);
  info.kind = std::string(backup_kind(info.name));
  info.encrypted = has_package_extension(path) && is_encrypted_backup(path);
  return info;
}

bool has_package_extension(const fs::path& path) {
  std::string extension = path_text(path.extension());
  return extension.size() > 1 && equals_ignoring_ascii_case(std::string_view(extension).substr(1), kPackageExtension);
}

bool is_encrypted_backup(const fs::path& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  std::array<char, kContainerMagic.size()> head{};
  std::size_t got = 0;
  while (got < head.size()) {
    ssize_t n = ::read(fd, head.data() + got, head.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  ::close(fd);
  return got == head.size() && std::string_view(head.data(), head.size()) == kContainerMagic;
}

}  // namespace orven::db
