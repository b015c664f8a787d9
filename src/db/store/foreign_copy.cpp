#include "db/store/foreign_copy.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <fmt/format.h>

#include <cerrno>

#include "db/backup.h"
#include "db/backup_format.h"
#include "db/store/own_files.h"
#include "platform/fd.h"
#include "platform/os_error.h"
#include "platform/private_files.h"
#include "platform/random_uuid.h"

namespace orven::db {
namespace {

namespace fs = std::filesystem;

fs::path with_suffix(const fs::path& path, std::string_view suffix) {
  fs::path out = path;
  out += std::string(suffix);
  return out;
}

// Opens the last part of `path` as it is, never through a link; non-blocking,
// so a pipe put under the name is not waited on.
platform::Fd open_unfollowed(const fs::path& path) {
  return platform::Fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
}

Failure copy_failure(const ForeignFileTexts& texts, std::string_view why) {
  return fail(fmt::format(fmt::runtime(texts.copy_failed), why));
}

// Copies one opened file into `target`, after the own-file check of what was
// opened; `not_regular` when it is no regular file.
Status copy_opened(const platform::Fd& fd, const fs::path& target, const OwnFiles& own, const ForeignFileTexts& texts,
                   const Status& not_regular) {
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return copy_failure(texts, platform::os_error_text(errno));
  ORVEN_CHECK(refuse_own_file(own, st));
  if (!S_ISREG(st.st_mode)) return not_regular;
  if (auto ec = platform::copy_descriptor_new(fd.get(), target)) return copy_failure(texts, ec.message());
  return ok();
}

}  // namespace

ForeignCopy::~ForeignCopy() {
  if (folder_.empty()) return;
  std::error_code ec;
  fs::remove_all(folder_, ec);
}

Result<ForeignCopy> copy_foreign_database(const fs::path& source, const fs::path& tmp_dir, const OwnFiles& own,
                                          const ForeignFileTexts& texts) {
  auto os_failure = [&](int error) { return copy_failure(texts, platform::os_error_text(error)); };
  platform::Fd file = open_unfollowed(source);
  if (file.get() < 0) {
    int error = errno;
    if (error == ENOENT || error == ELOOP || error == ENOTDIR) return fail(texts.not_found);
    return os_failure(error);
  }
  // The start-up clears what a killed run left under the program's prefix.
  fs::path folder = tmp_dir / fmt::format("{}sumber-{}", kOwnFilePrefix, platform::random_uuid_text());
  if (::mkdir(folder.c_str(), 0700) != 0) return os_failure(errno);
  ForeignCopy copy(folder, folder / "sumber.db");
  ORVEN_CHECK(copy_opened(file, copy.path(), own, texts, fail(texts.not_found)));
  platform::Fd wal = open_unfollowed(with_suffix(source, "-wal"));
  if (wal.get() < 0) {
    // No -wal: the file stands alone. A link or anything but a file there
    // is refused as SQLite refused it, not read past.
    if (errno == ENOENT) return copy;
    return os_failure(errno);
  }
  ORVEN_CHECK(copy_opened(wal, with_suffix(copy.path(), "-wal"), own, texts, os_failure(EINVAL)));
  return copy;
}

}  // namespace orven::db
