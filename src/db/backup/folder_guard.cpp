// Checks of folders that the administrator names for backups: they never
// lead into the program's own data.

#include "db/backup/parts.h"
#include "db/codec/unicode_text.h"

namespace orven::db {

namespace fs = std::filesystem;

namespace {

// Absolute, normal, and without a trailing separator.
fs::path plain_absolute(const fs::path& p) {
  std::error_code ec;
  fs::path out = fs::absolute(p, ec).lexically_normal();
  if (out.filename().empty() && out.has_relative_path()) out = out.parent_path();
  return out;
}

}  // namespace

bool lies_in_own_folder(const fs::path& folder, const OwnFolders& own) {
  std::error_code ec;
  fs::path existing = plain_absolute(folder);
  while (!fs::exists(fs::symlink_status(existing, ec)) && existing.has_relative_path()) {
    existing = existing.parent_path();
  }
  // The write-target check resolves the folder of the name it is given: a
  // name inside `existing` asks about `existing` itself.
  return check_write_target(existing / ".", own) == WriteTargetError::OwnFolder;
}

std::optional<fs::path> chosen_folder(const Field& field) {
  std::optional<fs::path> folder = field.opt_path();
  if (!folder) return folder;
  std::string_view chosen = trim_white_space(folder->native());
  if (!chosen.empty()) field.require_absolute(fs::path(std::string(chosen)));
  return folder;
}

bool same_folder(const fs::path& a, const fs::path& b) {
  std::error_code ec_a;
  std::error_code ec_b;
  fs::path real_a = fs::weakly_canonical(plain_absolute(a), ec_a);
  fs::path real_b = fs::weakly_canonical(plain_absolute(b), ec_b);
  if (ec_a || ec_b) return plain_absolute(a) == plain_absolute(b);
  return real_a == real_b;
}

}  // namespace orven::db
