// A backup whose copy goes into a slow folder (a USB stick, a network share)
// holds no connection to the database while it writes there: a restore and a
// sale asked for meanwhile go through at once, and the backup ends once the
// folder takes its bytes.

#include <limits.h>
#include <unistd.h>

#include <condition_variable>
#include <mutex>

#include "db/backup/backup_fixture.h"
#include "db/backup_format.h"
#include "db/transaksi.h"
#include "platform/private_files.h"
#include "test_support/sale_args.h"
#include "test_support/stock_postings.h"
#include "test_support/test_db.h"

namespace orven::db {
namespace {

// The folder whose writes are held up until the test lets them go: every
// step of a file written there waits, as a slow device would keep it.
struct SlowFolder {
  std::mutex mutex;
  std::condition_variable changed;
  std::string folder;  // with its final '/'; empty: nothing is held
  bool reached = false;
  bool released = false;
};

SlowFolder& slow() {
  static SlowFolder s;
  return s;
}

void hold_writes_into_slow_folder(int fd) {
  if (fd < 0) return;
  char link[PATH_MAX];
  ssize_t n = ::readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), link, sizeof link);
  if (n <= 0) return;
  std::string written(link, static_cast<std::size_t>(n));
  SlowFolder& s = slow();
  std::unique_lock lock(s.mutex);
  if (s.folder.empty() || !written.starts_with(s.folder)) return;
  s.reached = true;
  s.changed.notify_all();
  s.changed.wait(lock, [&] { return s.released; });
}

class SlowFolderTest : public BackupTest {
 protected:
  SlowFolderTest() {
    stock_shop();
    platform::set_partial_file_seam(hold_writes_into_slow_folder);
  }
  ~SlowFolderTest() override {
    let_go();
    platform::set_partial_file_seam(nullptr);
  }

  void hold(const fs::path& folder) {
    std::lock_guard lock(slow().mutex);
    slow().folder = folder.string() + "/";
    slow().reached = false;
    slow().released = false;
  }
  // Whether a write reached the folder; waits for it at most a generous
  // while, so that a backup that never gets there fails instead of hanging.
  bool reached() {
    std::unique_lock lock(slow().mutex);
    return slow().changed.wait_for(lock, std::chrono::minutes(2), [] { return slow().reached; });
  }
  void let_go() {
    std::lock_guard lock(slow().mutex);
    slow().folder.clear();
    slow().released = true;
    slow().changed.notify_all();
  }

  // The Admin, the Kasir and a product in stock for the sales, made again
  // after a factory reset emptied the shop.
  void stock_shop() {
    Db db = open();
    for (auto [id, level] : {std::pair{1, LEVEL_ADMIN}, std::pair{2, LEVEL_KASIR}}) {
      if (db.query("SELECT COUNT(*) FROM users WHERE id = ?1").bind_all(id).single_int64() == 0) {
        fx_.add_user(id, level, true);
      }
    }
    if (db.query("SELECT COUNT(*) FROM data_produk WHERE id_produk = ?1").bind_all(product_).single_int64() > 0) return;
    product_ = test::add_product(db, "TEH", "Teh", 0);
    test::open_stock(db, product_, 1'000'000);
  }

  std::int64_t product_ = 0;
};

// Every road that copies a finished backup into a folder away from the data
// folder (a plain backup or a package into a folder the user chose or into
// the second folder, and the automatic backup's second copy), while a restore
// or a factory reset and a sale are asked for.
TEST_F(SlowFolderTest, ARestoreOrResetAndASaleDuringACopyIntoASlowFolderDoNotWaitForIt) {
  ASSERT_EQ(admin("db_backup_now", {{"actorId", 1}})["name"].is_string(), true);
  fs::path restorable;
  for (const auto& e : fs::directory_iterator(backup_dir())) restorable = e.path();
  ASSERT_FALSE(restorable.empty());
  struct Road {
    std::string name;
    bool second_folder;  // the slow folder is the second folder, else the chosen one
    std::function<Json(const fs::path& slow_folder)> run;
    // What the backup's answer says about the slow folder once it took the bytes.
    std::function<void(const Json& answer, const fs::path& slow_folder)> check;
  };
  auto placed_in = [](const Json& answer, const fs::path& folder) {
    EXPECT_EQ(fs::path(answer["path"].get<std::string>()).parent_path(), folder) << answer;
    EXPECT_TRUE(fs::is_regular_file(answer["path"].get<std::string>())) << answer;
  };
  auto second_copy_made = [](const Json& answer, const fs::path& folder) {
    EXPECT_EQ(answer["salinan_kedua"], "Tersalin ke " + (folder / answer["name"].get<std::string>()).string())
        << answer;
  };
  const std::vector<Road> roads = {
      {"plain backup into a chosen folder", false,
       [&](const fs::path& f) { return admin("db_backup_now", {{"actorId", 1}, {"destDir", f.string()}}); }, placed_in},
      {"plain backup with a second copy", true, [&](const fs::path&) { return admin("db_backup_now", {{"actorId", 1}}); },
       second_copy_made},
      {"package into a chosen folder", false,
       [&](const fs::path& f) {
         return admin("db_backup_pack", {{"actorId", 1}, {"destDir", f.string()}, {"withMedia", false}});
       },
       placed_in},
      {"package with a second copy", true,
       [&](const fs::path&) { return admin("db_backup_pack", {{"actorId", 1}, {"withMedia", false}}); },
       second_copy_made},
      {"automatic backup's second copy", true,
       [&](const fs::path& f) {
         clear_metadata(kLastBackupAtKey);
         run_auto_backup(fx_.app());
         auto last = metadata(kSecondaryLastKey);
         return Json{{"salinan_kedua", last.value_or("")}, {"folder", f.string()}};
       },
       [](const Json& answer, const fs::path&) {
         EXPECT_TRUE(answer["salinan_kedua"].get<std::string>().starts_with("ok|")) << answer;
       }},
  };

  // What is asked for while the backup writes into the slow folder: each
  // needs the database alone, which a backup holding its connection kept.
  struct Asked {
    std::string name;
    std::function<Json()> call;
    std::string answer_names;  // what the safety copy's name holds
    // A sale posted after a reset finds its cashier gone: answered, not kept waiting.
    bool sale_may_lose_its_cashier;
  };
  const Asked asked_for[] = {
      {"a restore", [&] { return admin("db_restore_backup", {{"actorId", 1}, {"path", restorable.string()}}); },
       "pre-restore-", false},
      {"a factory reset", [&] { return admin("db_factory_reset", {{"actorId", 1}, {"confirmText", "RESET"}}); },
       "pre-reset-", true},
  };

  int n = 0;
  for (const Asked& asked : asked_for) {
    for (const Road& road : roads) {
      SCOPED_TRACE(asked.name + " during the " + road.name);
      fs::path folder = fx_.dir() / ("flashdisk-" + std::to_string(++n));
      fs::create_directories(folder);
      if (road.second_folder) {
        set_metadata(kSecondaryDirKey, folder.string());
      } else {
        clear_metadata(kSecondaryDirKey);
      }
      stock_shop();
      const Json sale = test::cash_sale_args(2, product_, 10'000, 1);
      // Issued afresh: a restore signs everyone out.
      const std::string kasir = fx_.ticket(tickets_, 2);
      hold(folder);
      Json answer;
      std::thread backup([&] { answer = road.run(folder); });
      if (!reached()) {
        let_go();
        backup.join();
        ADD_FAILURE() << "the backup never wrote into the slow folder: " << answer;
        continue;
      }

      Json done;
      std::thread alone([&] { done = asked.call(); });
      app::Reply sold = dispatcher_.call(app::Call{"db_checkout", sale, kasir});
      alone.join();
      // The cashier is gone either before the ticket is read (the dispatcher's
      // refusal) or between that and the posting (the sale's own).
      const bool cashier_gone = sold.body == app::kSessionInvalid || sold.body == kSessionLoginTidakValid;
      EXPECT_TRUE(sold.ok || (asked.sale_may_lose_its_cashier && cashier_gone)) << sold.body;
      EXPECT_TRUE(done.is_string() && done.get<std::string>().find(asked.answer_names) != std::string::npos) << done;

      let_go();
      backup.join();
      road.check(answer, folder);
    }
  }
}

}  // namespace
}  // namespace orven::db
