#pragma once
// The names of backups: the one place that gives them, and that tells a
// rotation which backups it may remove. Every writer of a stamped backup
// name takes it here (plain backups, packages, safety copies, the copy
// before a migration), and every rotation asks here before it removes one.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orven::db {

// The name of one backup for the length of the call that makes it.
//
// Names are stamped_names' "{prefix}{stamp}{suffix}", then with "-1", "-2",
// ... before the suffix. Within a stamp the counter only grows: it is above
// every counter the program gave for that stamp in any folder the backup
// lands in, and above every one those folders hold. A name freed by a
// rotation, or by hand, is never given again while the program runs (nor
// after a restart, while the newest backup of its second is still there),
// and the names of one second sort in the order their backups were begun.
//
// While the name lives, its backup is being made: no rotation removes it.
// Once it ends, only the rotations of calls begun afterwards may.
class BackupName {
 public:
  // The next name of the series in `folder` for the present second of the
  // program's clock; `beside` names the other folders the backup is copied
  // into under the same name (the second-copy folder).
  static BackupName take(const std::filesystem::path& folder, std::string_view prefix, std::string_view suffix,
                         std::span<const std::filesystem::path> beside = {});
  // The first form "{prefix}{stamp}{suffix}" alone, for a copy that is
  // refused rather than counted when its name is taken (the copy before a
  // migration): when the program made a file under it before, gave a
  // counted name of that second, or a call is making it, or when anything
  // lies under it, next_try() gives none.
  static BackupName take_first_form(const std::filesystem::path& folder, std::string_view prefix,
                                    std::string_view suffix);

  BackupName(BackupName&& other) noexcept;
  BackupName& operator=(BackupName&& other) noexcept;
  BackupName(const BackupName&) = delete;
  BackupName& operator=(const BackupName&) = delete;
  ~BackupName();

  const std::string& name() const { return name_; }
  const std::filesystem::path& folder() const { return folder_; }
  std::filesystem::path path() const { return folder_ / name_; }

  // The name to create the file under without replacing anything, asked once
  // per try: this name first; after a try that found it taken (by a file the
  // program did not name: another program's, one put there by hand), the
  // next counter of the stamp; none when no name is left to try.
  std::optional<std::string> next_try();

  // Whether the rotation run by the call holding this name may remove the
  // backup called `other`: the program did not give that name while it runs,
  // or the call that made it ended before this one began. Never this name.
  bool may_remove(std::string_view other) const;

 private:
  BackupName(std::vector<std::filesystem::path> folders, std::string prefix, std::string stamp, std::string suffix);
  // Gives the next counter after a taken name; false when none is left.
  bool count_on();
  // The backup is made or failed: from now on it may be rotated.
  void end() noexcept;

  std::filesystem::path folder_;
  std::vector<std::filesystem::path> folders_;  // the folder, then those beside
  std::string prefix_;
  std::string stamp_;
  std::string suffix_;
  int counter_ = 0;
  std::string name_;
  std::uint64_t begun_ = 0;  // 0: moved from, or already ended
  bool counted_ = true;      // false: the first form alone
  bool left_ = true;         // false: no name left to try
  bool tried_ = false;       // next_try() gave this name already
};

}  // namespace orven::db
