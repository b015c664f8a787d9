// The rotation of the backup folder: which backups are kept, newest first,
// which of the others a call may remove (BackupName), and the check that a
// backup answered as made is still there.

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include <fmt/format.h>

#include "db/backup/parts.h"
#include "db/backup_format.h"
#include "platform/file_entries.h"
#include "platform/os_error.h"

namespace orven::db {
namespace {

namespace fs = std::filesystem;

// One backup of the folder the rotation may remove, and its place in the order.
struct Rotated {
  std::string name;
  bool made = false;   // written by the call that rotates
  bool ahead = false;  // stamped after the present moment (a clock once set wrong)
  std::int64_t stamp = 0;
  int counter = 0;
};

// The stamp as wall seconds; none when it names no real moment.
std::optional<std::int64_t> stamp_seconds(std::string_view stamp) {
  return parse_local_time(fmt::format("{}-{}-{} {}:{}:{}", stamp.substr(0, 4), stamp.substr(4, 2), stamp.substr(6, 2),
                                      stamp.substr(9, 2), stamp.substr(11, 2), stamp.substr(13, 2)));
}

// The stamp and counter of a backup's name; the safety copy before a
// migration names the version it was taken at before its stamp
// ("pre-migrate-v{N}-{stamp}.db"), which plays no part in its age.
std::optional<StampedName> read_rotated_name(std::string_view name, std::string_view prefix, std::string_view suffix) {
  if (std::optional<StampedName> stamped = read_stamped_name(name, prefix, suffix)) return stamped;
  if (prefix != kPreMigratePrefix || !name.starts_with(prefix)) return std::nullopt;
  std::string_view rest = name.substr(prefix.size());
  std::size_t dash = rest.find('-');
  if (!rest.starts_with('v') || dash == std::string_view::npos || dash < 2) return std::nullopt;
  for (char c : rest.substr(1, dash - 1)) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  return read_stamped_name(name, name.substr(0, prefix.size() + dash + 1), suffix);
}

// Newest first: the file the call made, then by stamp and counter as
// numbers; a stamp ahead of now comes after every other, since the time it
// names is not when the file was made.
bool newer(const Rotated& a, const Rotated& b) {
  if (a.made != b.made) return a.made;
  if (a.ahead != b.ahead) return !a.ahead;
  if (a.stamp != b.stamp) return a.stamp > b.stamp;
  return a.counter > b.counter;
}

}  // namespace

std::size_t rotate_named_backups(const fs::path& folder, std::string_view prefix, std::string_view suffix,
                                 std::uint64_t keep, const BackupName& call) {
  const std::int64_t now = wall_now();
  std::vector<Rotated> found;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().native();
    // A name that is not valid UTF-8 is no backup of this program.
    if (path_text(name) != name) continue;
    std::optional<StampedName> stamped = read_rotated_name(name, prefix, suffix);
    if (!stamped) continue;
    std::optional<std::int64_t> seconds = stamp_seconds(stamped->stamp);
    // Only a regular file is a backup: a folder, pipe, socket or link named
    // like one neither takes a kept place nor is removed.
    struct stat st {};
    if (!seconds || platform::look_at_entry(it->path(), st) || !S_ISREG(st.st_mode)) continue;
    const bool made_now = name == call.name();
    found.push_back({std::move(name), made_now, *seconds > now, *seconds, stamped->counter});
  }
  std::sort(found.begin(), found.end(), newer);
  std::size_t removed = 0;
  for (std::size_t i = std::min<std::uint64_t>(keep, found.size()); i < found.size(); ++i) {
    if (found[i].made || !call.may_remove(found[i].name)) continue;
    if (!platform::remove_entry(folder / found[i].name)) ++removed;
  }
  return removed;
}

std::size_t rotate_plain_backups(const fs::path& folder, std::uint64_t keep, const BackupName& call) {
  return rotate_named_backups(folder, kManualPrefix, kPlainSuffix, keep, call);
}

Status backup_still_there(const BackupInfo& info) {
  struct stat st {};
  if (std::error_code ec = platform::look_at_entry(info.path, st)) {
    return fail(fmt::format("Gagal membaca {}: {}", info.path, ec.message()));
  }
  if (!S_ISREG(st.st_mode))
    return fail(fmt::format("Gagal membaca {}: {}", info.path, platform::os_error_text(EINVAL)));
  return ok();
}

}  // namespace orven::db
