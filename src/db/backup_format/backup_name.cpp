#include "db/backup_format/backup_name.h"

#include <algorithm>
#include <limits>
#include <map>
#include <mutex>
#include <new>
#include <set>

#include "db/backup_format.h"
#include "db/store/database.h"

namespace orven::db {
namespace {

namespace fs = std::filesystem;

constexpr int kLastCounter = std::numeric_limits<int>::max();

// What the program keeps of the names it gave, for as long as it runs.
struct NameLedger {
  std::mutex mutex;
  // The highest counter given, by folder, series and stamp.
  std::map<std::string, int, std::less<>> highest;
  // Each name given and each end of a call is one tick of this count.
  std::uint64_t ticks = 0;
  // When each call holding a name began, while it runs.
  std::multiset<std::uint64_t> running;
  // The names given, with when their calls began and ended; a name is
  // forgotten once its call ended before every running call began, since
  // every rotation may then remove it.
  struct Given {
    std::uint64_t begun = 0;
    std::optional<std::uint64_t> ended;
  };
  std::multimap<std::string, Given, std::less<>> given;
};

NameLedger& name_ledger() {
  static NameLedger ledger;
  return ledger;
}

// One folder's key in the ledger: the same folder written with or without
// a trailing separator, or with "." parts, is one key.
std::string ledger_key(const fs::path& folder, std::string_view prefix, std::string_view stamp,
                       std::string_view suffix) {
  fs::path normal = folder.lexically_normal();
  if (!normal.has_filename() && normal.has_relative_path()) normal = normal.parent_path();
  std::string key = normal.native();
  for (std::string_view part : {prefix, stamp, suffix}) {
    key += '\0';
    key += part;
  }
  return key;
}

// The highest counter of the stamp among the names in the folders, whatever
// lies under them (a file, a folder, a link): -1 when there is none.
int highest_on_disk(std::span<const fs::path> folders, std::string_view prefix, std::string_view stamp,
                    std::string_view suffix) {
  int highest = -1;
  for (const fs::path& folder : folders) {
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
      std::optional<StampedName> read = read_stamped_name(it->path().filename().native(), prefix, suffix);
      if (read && read->stamp == stamp) highest = std::max(highest, read->counter);
    }
  }
  return highest;
}

}  // namespace

BackupName::BackupName(std::vector<fs::path> folders, std::string prefix, std::string stamp, std::string suffix)
    : folder_(folders.front()),
      folders_(std::move(folders)),
      prefix_(std::move(prefix)),
      stamp_(std::move(stamp)),
      suffix_(std::move(suffix)) {}

BackupName BackupName::take(const fs::path& folder, std::string_view prefix, std::string_view suffix,
                            std::span<const fs::path> beside) {
  std::vector<fs::path> folders{folder};
  folders.insert(folders.end(), beside.begin(), beside.end());
  BackupName made(std::move(folders), std::string(prefix), local_stamp_text(), std::string(suffix));
  made.counter_ = -1;
  made.left_ = made.count_on();
  return made;
}

BackupName BackupName::take_first_form(const fs::path& folder, std::string_view prefix, std::string_view suffix) {
  BackupName made({folder}, std::string(prefix), local_stamp_text(), std::string(suffix));
  made.counted_ = false;
  made.name_ = stamped_names(made.prefix_, made.stamp_, made.suffix_)(0);
  std::error_code ec;
  bool on_disk = fs::exists(fs::symlink_status(made.path(), ec));
  NameLedger& ledger = name_ledger();
  std::lock_guard lock(ledger.mutex);
  // Given before: made under this name (end() keeps it then), a name of the
  // second counted in the folder, or a call making it now.
  auto [first, last] = ledger.given.equal_range(made.name_);
  bool making = std::any_of(first, last, [](const auto& entry) { return !entry.second.ended; });
  made.left_ = !on_disk && !making && !ledger.highest.contains(ledger_key(folder, prefix, made.stamp_, suffix));
  made.begun_ = ++ledger.ticks;
  ledger.running.insert(made.begun_);
  if (made.left_) ledger.given.emplace(made.name_, NameLedger::Given{made.begun_, std::nullopt});
  return made;
}

// The folders are read before the ledger is locked: a slow folder (a USB
// stick, a network share) holds up no other backup's name. What they show
// is only a floor; the ledger holds what this program gave meanwhile.
bool BackupName::count_on() {
  int highest = std::max(counter_, highest_on_disk(folders_, prefix_, stamp_, suffix_));
  NameLedger& ledger = name_ledger();
  std::lock_guard lock(ledger.mutex);
  std::vector<std::string> keys;
  for (const fs::path& folder : folders_) {
    keys.push_back(ledger_key(folder, prefix_, stamp_, suffix_));
    if (auto at = ledger.highest.find(keys.back()); at != ledger.highest.end()) highest = std::max(highest, at->second);
  }
  if (begun_ == 0) {
    begun_ = ++ledger.ticks;
    ledger.running.insert(begun_);
  } else {
    // A name found taken was never made by this call: it leaves the ledger.
    auto [first, last] = ledger.given.equal_range(name_);
    for (auto it = first; it != last; ++it) {
      if (it->second.begun == begun_) {
        ledger.given.erase(it);
        break;
      }
    }
  }
  if (highest == kLastCounter) return false;
  counter_ = highest + 1;
  for (const std::string& key : keys) ledger.highest[key] = counter_;
  name_ = stamped_names(prefix_, stamp_, suffix_)(counter_);
  ledger.given.emplace(name_, NameLedger::Given{begun_, std::nullopt});
  return true;
}

std::optional<std::string> BackupName::next_try() {
  if (!std::exchange(tried_, true)) {
    if (!left_) return std::nullopt;
    return name_;
  }
  if (!left_ || !counted_) return std::nullopt;
  left_ = count_on();
  if (!left_) return std::nullopt;
  return name_;
}

bool BackupName::may_remove(std::string_view other) const {
  if (other == name_) return false;
  NameLedger& ledger = name_ledger();
  std::lock_guard lock(ledger.mutex);
  auto [first, last] = ledger.given.equal_range(other);
  return std::all_of(first, last,
                     [&](const auto& entry) { return entry.second.ended && *entry.second.ended < begun_; });
}

void BackupName::end() noexcept {
  if (begun_ == 0) return;
  // A first form counts as given once a file was made under it; a copy that
  // failed leaves the name to a later try of the same second.
  std::error_code ec;
  const bool keep_first_form = !counted_ && left_ && fs::exists(fs::symlink_status(path(), ec));
  NameLedger& ledger = name_ledger();
  std::lock_guard lock(ledger.mutex);
  if (keep_first_form) {
    try {
      ledger.highest.try_emplace(ledger_key(folder_, prefix_, stamp_, suffix_), 0);
    } catch (const std::bad_alloc&) {
      // Without room the name is only as safe as the folder shows it.
    }
  }
  const std::uint64_t ended = ++ledger.ticks;
  ledger.running.erase(ledger.running.find(begun_));
  auto [first, last] = ledger.given.equal_range(name_);
  for (auto it = first; it != last; ++it) {
    if (it->second.begun == begun_) it->second.ended = ended;
  }
  const std::uint64_t oldest_running =
      ledger.running.empty() ? std::numeric_limits<std::uint64_t>::max() : *ledger.running.begin();
  std::erase_if(ledger.given,
                [&](const auto& entry) { return entry.second.ended && *entry.second.ended < oldest_running; });
  begun_ = 0;
}

BackupName::BackupName(BackupName&& other) noexcept
    : folder_(std::move(other.folder_)),
      folders_(std::move(other.folders_)),
      prefix_(std::move(other.prefix_)),
      stamp_(std::move(other.stamp_)),
      suffix_(std::move(other.suffix_)),
      counter_(other.counter_),
      name_(std::move(other.name_)),
      begun_(std::exchange(other.begun_, 0)),
      counted_(other.counted_),
      left_(other.left_),
      tried_(other.tried_) {}

BackupName& BackupName::operator=(BackupName&& other) noexcept {
  if (this != &other) {
    end();
    folder_ = std::move(other.folder_);
    folders_ = std::move(other.folders_);
    prefix_ = std::move(other.prefix_);
    stamp_ = std::move(other.stamp_);
    suffix_ = std::move(other.suffix_);
    counter_ = other.counter_;
    name_ = std::move(other.name_);
    begun_ = std::exchange(other.begun_, 0);
    counted_ = other.counted_;
    left_ = other.left_;
    tried_ = other.tried_;
  }
  return *this;
}

BackupName::~BackupName() { end(); }

}  // namespace orven::db
