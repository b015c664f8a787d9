// A backup, a package or a CSV import killed at each of its steps in turn,
// then one start of the program: no partial copy is left anywhere, and a
// file under its final name is whole.

#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fmt/format.h>

#include <algorithm>
#include <functional>

#include "db/backup/backup_fixture.h"
#include "db/backup/parts.h"
#include "db/backup_crypto.h"
#include "db/backup_format.h"
#include "db/csv.h"
#include "db/schema.h"
#include "db/store/connection_pool.h"
#include "db/store/own_files.h"
#include "platform/private_files.h"
#include "test_support/own_path.h"
#include "test_support/sanitizer.h"
#include "test_support/test_db.h"

namespace orven::db {
namespace {

// The steps a child counts: a piece of SQLite's work on the live connection
// (every g_ops_per_step virtual-machine steps: inside every transaction) and
// each step of a partial file (made, each piece written, about to be named:
// a copy of the database is written between the first and the last). The
// child ends itself at step g_kill_at.
std::int64_t g_kill_at = 0;
std::int64_t g_steps = 0;
int g_ops_per_step = 1;

void count_step() {
  if (++g_steps == g_kill_at) ::raise(SIGKILL);
}

int count_progress(void*) {
  count_step();
  return 0;
}

void count_file_step(int /*fd*/) { count_step(); }

// Answers whether it succeeded.
using Operation = std::function<bool(Db& live)>;

// The most kills one operation is put through.
constexpr std::int64_t kKillsWanted = 12;

class KilledCopies : public BackupTest {
 protected:
  KilledCopies() {
    Db db = open();
    for (int i = 0; i < 100; ++i) test::add_product(db, fmt::format("P{:03}", i), fmt::format("Produk {}", i), 5);
    fs::create_directories(user_folder());
  }

  fs::path user_folder() const { return fx_.dir() / "flashdisk"; }

  // Children run so far, this one included.
  int runs_ = 0;

  // Runs the operation in a child that ends itself at step `kill_at` (0:
  // never); answers the steps it counted when it ran to its end, none when
  // it was killed.
  std::optional<std::int64_t> run_child(const Operation& op, std::int64_t kill_at) {
    ++runs_;
    // The child must find no connection of this process open on pos.db.
    { ConnectionHold closed = hold_connections(); }
    int fds[2];
    EXPECT_EQ(::pipe(fds), 0);
    test::before_fork();
    pid_t child = ::fork();
    EXPECT_GE(child, 0);
    if (child == 0) {
      ::close(fds[0]);
      g_kill_at = kill_at;
      g_steps = 0;
      platform::set_partial_file_seam(count_file_step);
      bool done = false;
      {
        Db live = open();
        sqlite3_progress_handler(live.raw(), g_ops_per_step, count_progress, nullptr);
        done = op(live);
        // A writer that took the connection over has given it back.
        if (live.raw()) sqlite3_progress_handler(live.raw(), 0, nullptr, nullptr);
      }
      ssize_t written = ::write(fds[1], &g_steps, sizeof g_steps);
      ::_exit(done && written == sizeof g_steps ? 0 : 1);
    }
    ::close(fds[1]);
    std::int64_t steps = 0;
    ssize_t got = ::read(fds[0], &steps, sizeof steps);
    ::close(fds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (WIFSIGNALED(status)) {
      EXPECT_EQ(WTERMSIG(status), SIGKILL);
      return std::nullopt;
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(got, static_cast<ssize_t>(sizeof steps));
    return steps;
  }

  // Every name under the folder, folders included, relative to it.
  static std::vector<std::string> everything_under(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::recursive_directory_iterator(folder)) {
      names.push_back(fs::relative(e.path(), folder).string());
    }
    return names;
  }

  // What a start must leave: an empty private tmp folder, no hidden or
  // partial name in the data folder or the user's folder, and whole files
  // under the final names.
  void expect_no_partial_copy(const std::string& what) {
    ASSERT_TRUE(init_database(fx_.app())) << what;
    EXPECT_TRUE(tmp_is_clean()) << what << ": " << testing::PrintToString(names_in(tmp()));
    for (const fs::path& folder : {data_dir(), user_folder()}) {
      for (const std::string& name : everything_under(folder)) {
        std::string leaf = fs::path(name).filename().string();
        EXPECT_FALSE(leaf.starts_with(".") || leaf.ends_with("-journal") || leaf.ends_with(".part"))
            << what << ": " << (folder / name);
      }
    }
    for (const fs::path& folder : {backup_dir(), user_folder()}) {
      for (const std::string& name : names_in(folder)) {
        if (!name.ends_with(std::string(kPlainSuffix))) continue;
        Db copy = Db::open_read_only(test::own_path(folder / name));
        EXPECT_EQ(copy.query("PRAGMA integrity_check").first_text(), "ok") << what << ": " << name;
        EXPECT_GE(copy.query("SELECT COUNT(*) FROM data_produk").single_int64(), 100) << what << ": " << name;
      }
    }
    for (const std::string& name : names_in(user_folder())) {
      if (!name.ends_with(std::string(kPackageSuffix))) continue;
      auto opened = open_backup_package(Road::InspectPackage, OwnFiles(fx_.app()), user_folder() / name, false,
                                        std::nullopt, test::own_path(tmp()));
      EXPECT_TRUE(opened) << what << ": " << name << ": " << (opened ? "" : opened.error());
      if (opened) fs::remove_all(opened->temp_dir);
    }
  }

  // Removes the copies a run left, the safety snapshot a CSV import takes
  // among them. A copy named in a second that already has one tries the next
  // number, each try a step of its own: left in place, the sizing runs of one
  // second would count more steps than the killed runs after them take. And
  // a copy already found whole need not be opened again after every later
  // kill (the import's snapshots, one a run, made that check grow with the
  // square of the runs).
  void remove_finished_copies() {
    auto finished = [](const std::string& name) {
      return name.starts_with(kOwnFilePrefix) ||
             std::ranges::any_of(kSafetySnapshotPrefixes, [&](std::string_view p) { return name.starts_with(p); });
    };
    for (const fs::path& folder : {backup_dir(), user_folder()}) {
      for (const std::string& name : names_in(folder)) {
        if (finished(name)) fs::remove(folder / name);
      }
    }
  }

  // Kills the operation at each of its steps in turn, each followed by one
  // start. The steps are sized from first runs so that about kKillsWanted
  // kills cover the whole operation; every step of a partial file is one.
  void kill_at_each_step(const std::string& what, const Operation& op) {
    // SQLite counts its steps statement by statement, so the size of a step
    // is found by trying: the largest that still gives kKillsWanted steps.
    for (g_ops_per_step = 1 << 12;; g_ops_per_step /= 2) {
      std::optional<std::int64_t> steps = run_child(op, 0);
      ASSERT_TRUE(steps) << what;
      remove_finished_copies();
      if (*steps >= kKillsWanted || g_ops_per_step == 1) break;
    }
    std::int64_t kills = 0;
    for (std::int64_t k = 1; k < 4 * kKillsWanted; ++k) {
      if (run_child(op, k)) break;
      ++kills;
      expect_no_partial_copy(fmt::format("{}, killed at step {}", what, k));
      if (HasFatalFailure()) return;
      remove_finished_copies();
    }
    EXPECT_GE(kills, kKillsWanted / 2) << what;
  }
};

// Suites of their own, so that they run side by side.
using KilledPackage = KilledCopies;
using KilledCsvImport = KilledCopies;

TEST_F(KilledCopies, APlainBackupToAnotherFolderLeavesNothingPartial) {
  kill_at_each_step("plain backup elsewhere", [&](Db& live) {
    auto tmp_dir = get_tmp_dir(fx_.app());
    if (!tmp_dir) return false;
    auto copy = PlainBackup::copy(live, BackupName::take(user_folder(), kManualPrefix, kPlainSuffix), *tmp_dir);
    return copy && copy->place(fx_.app()) && write_sync_metadata(live, kLastBackupAtKey, local_now_text());
  });
}

TEST_F(KilledCopies, APlainBackupIntoTheBackupFolderLeavesNothingPartial) {
  kill_at_each_step("plain backup", [&](Db& live) {
    auto copy = PlainBackup::copy(live, get_backup_dir(fx_.app()),
                                  BackupName::take(get_backup_dir(fx_.app()), kManualPrefix, kPlainSuffix));
    return copy && copy->place(fx_.app()) && write_sync_metadata(live, kLastBackupAtKey, local_now_text());
  });
}

TEST_F(KilledPackage, ToAnotherFolderLeavesNothingPartial) {
  kill_at_each_step("package elsewhere", [&](Db& live) {
    auto services = package_services(fx_.app(), Road::PackagePhotos);
    PackOptions options{std::nullopt, 1000, true};
    BackupName name = BackupName::take(user_folder(), kManualPrefix, kPackageSuffix);
    return services && write_backup_package(std::move(live), get_media_dir(fx_.app()) / "produk", name, "1.0.0",
                                            options, *services);
  });
}

TEST_F(KilledCsvImport, LeavesNothingPartial) {
  kill_at_each_step("CSV import", [&](Db& live) {
    // New products in every run, so that each run does the same work.
    std::string text = "kode_produk;nama_produk;satuan_dasar;harga_beli;harga_jual;stok_awal";
    for (int i = 0; i < 20; ++i) text += fmt::format("\nR{0}-B{1};Barang {0}-{1};PCS;100;150;5", runs_, i);
    auto tmp_dir = get_tmp_dir(fx_.app());
    if (!tmp_dir) return false;
    auto report = import_csv(live, CsvImportPlaces{get_backup_dir(fx_.app()), *tmp_dir, {}}, 1, "produk", text, false);
    return report && report->applied;
  });
}

}  // namespace
}  // namespace orven::db
