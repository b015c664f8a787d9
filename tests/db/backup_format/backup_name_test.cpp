#include "db/backup_format/backup_name.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db/backup_format.h"
#include "platform/private_files.h"
#include "test_support/pinned_clock.h"
#include "test_support/temp_dir.h"

namespace orven::db {
namespace {

namespace fs = std::filesystem;
using test::write_file;

// Takes a name and puts a file under it as the backups do, never over
// another file; answers the name the file got.
std::string made(BackupName& name) {
  platform::PartialFile file(name.path());
  EXPECT_FALSE(file.write_all("salinan"));
  EXPECT_FALSE(file.commit_new_name([&] { return name.next_try(); }));
  return name.name();
}

std::string made_in(const fs::path& folder, std::vector<fs::path> beside = {}) {
  BackupName name = BackupName::take(folder, kManualPrefix, kPlainSuffix, beside);
  return made(name);
}

// The counter goes above every one given for the second in a folder the
// backup lands in and every one such a folder holds, so that removing
// files (the rotation, or a hand) never frees a name; each second and each
// kind of name counts on its own.
TEST(BackupName, ANameOfASecondIsNeverGivenAgainInTheFolderOrTheFolderBesideIt) {
  test::PinnedClock clock("2026-07-01 12:00:00");
  test::TempDir dir;
  fs::path folder = dir / "backups";
  fs::path second = dir / "kedua";
  fs::create_directories(folder);
  fs::create_directories(second);
  const auto name_of = stamped_names(kManualPrefix, "20260701-120000", kPlainSuffix);

  EXPECT_EQ(made_in(folder, {second}), name_of(0));
  EXPECT_EQ(made_in(folder, {second}), name_of(1));
  // Every file gone: the names stay given.
  fs::remove(folder / name_of(0));
  fs::remove(folder / name_of(1));
  EXPECT_EQ(made_in(folder, {second}), name_of(2));
  // A name the second folder holds (another program's copy) is passed over.
  write_file(second / name_of(5), "lain");
  EXPECT_EQ(made_in(folder, {second}), name_of(6));
  // The same folder written another way is the same folder.
  EXPECT_EQ(made_in(dir.path() / "." / "backups" / "", {second}), name_of(7));
  // The second folder named alone (a backup into the folder the user chose)
  // goes on above what was given for it.
  fs::remove(second / name_of(5));
  EXPECT_EQ(made_in(second), name_of(8));

  BackupName package = BackupName::take(folder, kManualPrefix, kPackageSuffix);
  EXPECT_EQ(package.name(), "orven-backup-20260701-120000.orvenbak");
  clock.set("2026-07-01 12:00:01");
  EXPECT_EQ(made_in(folder, {second}), "orven-backup-20260701-120001.db");
}

// A file put under the name between its taking and the copy's end (by
// another program) is never replaced: the copy takes the next counter, and
// the counters after it go on from there.
TEST(BackupName, AFileThatAppearsUnderTheNameMakesTheCopyTakeTheNextCounter) {
  test::PinnedClock clock("2026-07-02 12:00:00");
  test::TempDir dir;
  const auto name_of = stamped_names(kManualPrefix, "20260702-120000", kPlainSuffix);
  BackupName name = BackupName::take(dir.path(), kManualPrefix, kPlainSuffix);
  ASSERT_EQ(name.name(), name_of(0));
  write_file(dir / name_of(0), "lain");
  write_file(dir / name_of(1), "lain");
  EXPECT_EQ(made(name), name_of(2));
  EXPECT_EQ(test::read_file(dir / name_of(0)), "lain");
  EXPECT_EQ(test::read_file(dir / name_of(2)), "salinan");
  EXPECT_EQ(made_in(dir.path()), name_of(3));
}

// A call's rotation may remove only what was made before the call began:
// never its own backup, nor one being made beside it, nor one whose call
// ended after it began; names this program did not give (older backups,
// another run's) it may.
TEST(BackupName, ARotationMayRemoveOnlyBackupsWhoseCallsEndedBeforeItsCallBegan) {
  test::TempDir dir;
  std::optional<BackupName> first(BackupName::take(dir.path(), kManualPrefix, kPlainSuffix));
  std::optional<BackupName> second(BackupName::take(dir.path(), kManualPrefix, kPlainSuffix));
  const std::string first_name = first->name();
  const std::string second_name = second->name();
  EXPECT_TRUE(first->may_remove("orven-backup-20200101-000000.db"));
  EXPECT_FALSE(first->may_remove(first_name));
  EXPECT_FALSE(first->may_remove(second_name));  // being made beside it
  EXPECT_FALSE(second->may_remove(first_name));
  second.reset();
  EXPECT_FALSE(first->may_remove(second_name));  // made after it began
  std::optional<BackupName> third(BackupName::take(dir.path(), kManualPrefix, kPlainSuffix));
  EXPECT_TRUE(third->may_remove(second_name));
  EXPECT_FALSE(third->may_remove(first_name));
  first.reset();
  EXPECT_FALSE(third->may_remove(first_name));
  BackupName fourth = BackupName::take(dir.path(), kManualPrefix, kPlainSuffix);
  EXPECT_TRUE(fourth.may_remove(first_name));
  EXPECT_TRUE(fourth.may_remove(second_name));
  EXPECT_FALSE(fourth.may_remove(third->name()));
  // A name moved into another holder is still being made.
  BackupName moved = std::move(*third);
  third.reset();
  EXPECT_FALSE(fourth.may_remove(moved.name()));
}

// The first form alone (the copy before a migration): refused when a file
// lies under it or was made under it before in this second, even if gone
// since; a try that made nothing leaves it free.
TEST(BackupName, TheFirstFormAloneIsRefusedOnceMadeAndFreeAfterATryThatMadeNothing) {
  test::PinnedClock clock("2026-07-03 12:00:00");
  test::TempDir dir;
  const std::string first_form = "pre-migrate-v9-20260703-120000.db";
  auto take = [&] { return BackupName::take_first_form(dir.path(), "pre-migrate-v9-", kPlainSuffix); };
  {
    BackupName failed = take();
    EXPECT_EQ(failed.name(), first_form);
    EXPECT_EQ(failed.next_try(), first_form);
  }
  {
    BackupName copy = take();
    EXPECT_EQ(made(copy), first_form);
  }
  fs::remove(dir / first_form);
  BackupName again = take();
  EXPECT_EQ(again.next_try(), std::nullopt);
  clock.set("2026-07-03 12:00:01");
  write_file(dir / "pre-migrate-v9-20260703-120001.db", "lain");
  EXPECT_EQ(take().next_try(), std::nullopt);
  // A taken name gives no counter after it.
  clock.set("2026-07-03 12:00:02");
  BackupName counted = take();
  EXPECT_EQ(counted.next_try(), "pre-migrate-v9-20260703-120002.db");
  EXPECT_EQ(counted.next_try(), std::nullopt);
}

}  // namespace
}  // namespace orven::db
