/*
 * Decides whether a path named by a caller may be written, answering through an error category of
 * its own. The target's folder is resolved and compared with the program's own folders, then the
 * entry itself is examined. Folders pass through real_path before inside compares them, since that
 * comparison sees only path components.
 */
#include "base/write_target.h"

#include <sys/stat.h>

#include <algorithm>
#include <optional>
#include <string>

namespace orven {
namespace {

namespace fs = std::filesystem;

class WriteTargetCategory : public std::error_category {
 public:
  const char* name() const noexcept override { return "write target"; }
  std::string message(int value) const override {
    switch (static_cast<WriteTargetError>(value)) {
      case WriteTargetError::OwnFolder:
        return "Tidak dapat menulis ke folder data aplikasi";
      case WriteTargetError::NotRegularFile:
        return "Bukan file biasa";
    }
    return "Target tulis tidak valid";
  }
};

std::optional<fs::path> real_path(const fs::path& p) {
  std::error_code ec;
  fs::path real = fs::canonical(p, ec);
  if (ec) return std::nullopt;
  return real;
}

// Whether `path` is `folder` or lies below it; both real paths.
bool inside(const fs::path& path, const fs::path& folder) {
  // Compares whole components, not characters: for folder /a/b, the path /a/b/c uses up the folder
  // and is inside, while /a/bc stops at b against bc.
  return std::mismatch(folder.begin(), folder.end(), path.begin(), path.end()).first == folder.end();
}

}  // namespace

std::error_code make_error_code(WriteTargetError e) {
  // One shared instance, because error codes compare equal only when their categories are the same
  // object.
  static const WriteTargetCategory category;
  return {static_cast<int>(e), category};
}

std::vector<fs::path> real_own_folders(const OwnFolders& own) {
  std::vector<fs::path> out;
  for (const fs::path& mine : {own.data_dir, own.logs_dir}) {
    // A folder that does not exist holds nothing.
    auto real = mine.empty() ? std::nullopt : real_path(mine);
    if (real) out.push_back(std::move(*real));
  }
  return out;
}

bool inside_any(const fs::path& real, const std::vector<fs::path>& folders) {
  return std::any_of(folders.begin(), folders.end(), [&](const fs::path& folder) { return inside(real, folder); });
}

std::error_code check_write_target(const fs::path& target, const OwnFolders& own) {
  std::error_code ec;
  fs::path absolute = fs::absolute(target, ec);
  // Resolves the parent because the target itself may not exist yet, and canonical fails on a
  // missing path.
  if (auto folder = real_path(absolute.parent_path()); folder && inside_any(*folder, real_own_folders(own)))
    return WriteTargetError::OwnFolder;
  // The entry itself, a link not followed: the write replaces whatever is there.
  struct stat st {};
  if (::lstat(absolute.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return WriteTargetError::NotRegularFile;
  return {};
}

}  // namespace orven
