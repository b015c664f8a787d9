// Many backups of one second, one after another and at once, with the
// second copy on: every backup answered is there when answered and its name
// is never given again, in the backup folder or the second-copy folder; the
// names of a second sort in the order the backups were made; the rotation
// keeps the newest and removes only backups made before the call running it.

#include <fmt/format.h>
#include <signal.h>

#include <condition_variable>
#include <future>
#include <map>
#include <mutex>
#include <set>
#include <tuple>

#include "db/backup/backup_fixture.h"
#include "db/backup/parts.h"
#include "db/backup_format.h"
#include "db/backup_format/backup_name.h"
#include "platform/private_files.h"
#include "test_support/own_path.h"
#include "test_support/pinned_clock.h"
#include "test_support/scoped_partial_file_seam.h"

namespace orven::db {
namespace {

using test::read_file;

// Holds the first step of each partial file until `expected` partial files
// are open at once. Each backup takes its name before its first partial
// file, so every backup of a batch has begun before any of them ends, and
// no ordering of threads decides what a rotation may see.
class AllBegun {
 public:
  explicit AllBegun(std::size_t expected) {
    std::lock_guard lock(mutex_);
    seen_.clear();
    expected_ = expected;
  }

 private:
  static void step(int fd) {
    std::unique_lock lock(mutex_);
    if (fd < 0 || !seen_.insert(fd).second) return;
    all_open_.notify_all();
    // A call that fails before its partial file would hold the others for
    // good: past the wait they go on, and the test's checks fail instead.
    all_open_.wait_for(lock, std::chrono::seconds(60), [] { return seen_.size() >= expected_; });
  }

  static inline std::mutex mutex_;
  static inline std::condition_variable all_open_;
  static inline std::set<int> seen_;
  static inline std::size_t expected_ = 0;
  test::ScopedPartialFileSeam seam_{&AllBegun::step};
};

// The names of the series in the folder, in the order of making: by stamp,
// then counter.
std::vector<std::string> series_in(const fs::path& folder, std::string_view prefix, std::string_view suffix) {
  std::vector<std::tuple<std::string, int, std::string>> found;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (auto read = read_stamped_name(name, prefix, suffix)) found.emplace_back(read->stamp, read->counter, name);
  }
  std::sort(found.begin(), found.end());
  std::vector<std::string> names;
  for (auto& [stamp, counter, name] : found) names.push_back(std::move(name));
  return names;
}

// The backups in the second-copy folder, by name.
std::vector<std::string> second_copies(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    std::string name = entry.path().filename().string();
    if (name.starts_with("orven-")) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// The last `keep` of names in the order they were made.
std::vector<std::string> newest(const std::vector<std::string>& made, std::uint64_t keep) {
  return {made.end() - static_cast<std::ptrdiff_t>(std::min<std::uint64_t>(keep, made.size())), made.end()};
}

std::vector<std::string> sorted(std::vector<std::string> names) {
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return names;
}

std::vector<std::string> joined(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The kinds of backup a test makes, as the administrator or the timer asks.
enum class Kind { Plain, Package, Automatic };

struct Series {
  std::string_view prefix;
  std::string_view suffix;
  bool rotated;  // the backup folder keeps only the newest of the kind
};

Series series_of(Kind kind) {
  switch (kind) {
    case Kind::Plain:
      return {kManualPrefix, kPlainSuffix, true};
    case Kind::Package:
      return {kManualPrefix, kPackageSuffix, false};
    case Kind::Automatic:
      break;
  }
  return {kAutoPrefix, kPackageSuffix, true};
}

class BackupRotation : public BackupTest {
 protected:
  BackupRotation() { set_metadata(kKdfIterationsKey, "1000"); }

  // Sets the retention, and a second-copy folder of the row's own; the
  // backup folder is emptied by hand (each row has a second of its own).
  fs::path set_up_row(int row, std::uint64_t retention) {
    fs::remove_all(backup_dir());
    set_metadata(kRetentionKey, std::to_string(retention));
    fs::path second = fx_.dir() / fmt::format("kedua-{}", row);
    EXPECT_EQ(admin("db_backup_set_secondary", {{"actorId", 1}, {"dir", second.string()}}), nullptr);
    return second;
  }

  // One backup of the kind: the command's answer, or for the automatic
  // backup (due: its last time is cleared) the record of the package it made.
  Json make(Kind kind) {
    switch (kind) {
      case Kind::Plain:
        return admin("db_backup_now", {{"actorId", 1}});
      case Kind::Package:
        return admin("db_backup_pack", {{"actorId", 1}, {"withMedia", false}, {"password", "sandi-rahasia"}});
      case Kind::Automatic:
        break;
    }
    run_auto_backup(fx_.app());
    return Json();
  }

  // The checks every backup answered must pass: a file under its name with
  // the same bytes in the second-copy folder, as the answer says.
  void expect_there_with_its_second_copy(const std::string& name, const fs::path& second) {
    ASSERT_TRUE(fs::is_regular_file(backup_dir() / name)) << name;
    ASSERT_TRUE(fs::is_regular_file(second / name)) << name;
    EXPECT_EQ(read_file(second / name), read_file(backup_dir() / name)) << name;
  }
};

struct OneAfterAnother {
  const char* what;
  Kind kind;
  std::uint64_t retention;
};
constexpr OneAfterAnother kOneAfterAnother[] = {
    {"plain backups at retention 3", Kind::Plain, 3},
    {"plain backups at retention 14", Kind::Plain, 14},
    {"sealed packages at retention 3", Kind::Package, 3},
    {"automatic backups at retention 3", Kind::Automatic, 3},
};

// One backup after another in one second, each of a shop with one category
// more: the names count up from the first form without a gap or a repeat,
// each backup is there when answered with its second copy, and the folders
// keep the newest, which hold the most categories.
TEST_F(BackupRotation, BackupsOfOneSecondOneAfterAnotherCountUpAndTheNewestAreKept) {
  int row = 0;
  for (const OneAfterAnother& c : kOneAfterAnother) {
    SCOPED_TRACE(c.what);
    ++row;
    test::PinnedClock clock(fmt::format("2026-04-{:02} 10:00:00", row));
    const Series series = series_of(c.kind);
    const auto name_of = stamped_names(series.prefix, fmt::format("202604{:02}-100000", row), series.suffix);
    fs::path second = set_up_row(row, c.retention);
    const std::size_t categories = live_category_names().size();
    std::vector<std::string> made;
    for (int i = 0; i < static_cast<int>(c.retention) + 4; ++i) {
      app::Reply created = call(1, "db_create_kategori",
                                {{"actorId", 1}, {"data", {{"nama_kategori", fmt::format("Urut {} {}", row, i)}}}});
      ASSERT_TRUE(created.ok) << created.body;
      clear_metadata(kLastBackupAtKey);
      Json answer = make(c.kind);
      const std::string name = name_of(i);
      if (c.kind != Kind::Automatic) {
        ASSERT_TRUE(answer.is_object()) << answer;
        EXPECT_EQ(answer["name"], name);
        EXPECT_EQ(answer["salinan_kedua"], "Tersalin ke " + (second / name).string());
      }
      expect_there_with_its_second_copy(name, second);
      if (c.kind == Kind::Plain) {
        EXPECT_EQ(category_names(backup_dir() / name).size(), categories + i + 1) << name;
      }
      made.push_back(name);
    }
    EXPECT_EQ(series_in(backup_dir(), series.prefix, series.suffix), series.rotated ? newest(made, c.retention) : made);
    EXPECT_EQ(second_copies(second), sorted(newest(made, c.retention)));
  }
}

struct AtOnce {
  const char* what;
  std::uint64_t retention;
  int plain;       // db_backup_now calls
  int packages;    // db_backup_pack calls, sealed
  bool automatic;  // one run of the automatic backup among them
};
constexpr AtOnce kAtOnce[] = {
    {"twelve plain backups at retention 3", 3, 12, 0, false},
    {"six plain backups at retention 14", 14, 6, 0, false},
    {"four plain, two sealed packages and the automatic backup at retention 3", 3, 4, 2, true},
};
constexpr int kBatches = 3;

// Batches of backups of one second asked for at once, every one begun
// before any ends: no two share a name, none removes another's backup, so
// each is there (checked once the batch has ended, and a name is never made
// twice, so it was there when answered), here and in the second folder;
// each batch's names come after the earlier ones; and the rotation leaves
// the batch and the newest of the kind up to the retention, never fewer.
TEST_F(BackupRotation, BackupsOfOneSecondAtOnceNeverShareANameAndNoneRemovesAnothers) {
  int row = 0;
  for (const AtOnce& c : kAtOnce) {
    SCOPED_TRACE(c.what);
    ++row;
    test::PinnedClock clock(fmt::format("2026-05-{:02} 09:00:00", row));
    const std::string stamp = fmt::format("202605{:02}-090000", row);
    fs::path second = set_up_row(row, c.retention);
    std::set<std::string> answered;
    std::map<Kind, std::vector<std::string>> made;
    std::size_t copies_made = 0;
    for (int batch = 0; batch < kBatches; ++batch) {
      SCOPED_TRACE(fmt::format("batch {}", batch));
      clear_metadata(kLastBackupAtKey);
      std::vector<std::pair<Kind, std::future<Json>>> calls;
      {
        AllBegun all_begun(c.plain + c.packages + (c.automatic ? 1 : 0));
        for (int i = 0; i < c.plain + c.packages; ++i) {
          Kind kind = i < c.plain ? Kind::Plain : Kind::Package;
          calls.emplace_back(kind, std::async(std::launch::async, [this, kind] { return make(kind); }));
        }
        if (c.automatic) {
          calls.emplace_back(Kind::Automatic, std::async(std::launch::async, [this] { return make(Kind::Automatic); }));
        }
        for (auto& [kind, call] : calls) call.wait();
      }
      std::map<Kind, std::vector<std::string>> batch_made;
      for (auto& [kind, call] : calls) {
        Json answer = call.get();
        // The automatic backup is the kind's next name.
        std::string name = kind == Kind::Automatic
                               ? stamped_names(kAutoPrefix, stamp, kPackageSuffix)(static_cast<int>(batch))
                               : answer.value("name", std::string());
        if (kind != Kind::Automatic) {
          ASSERT_TRUE(answer.is_object()) << answer;
          EXPECT_EQ(answer["salinan_kedua"], "Tersalin ke " + (second / name).string());
        }
        EXPECT_TRUE(answered.insert(name).second) << "given twice: " << name;
        expect_there_with_its_second_copy(name, second);
        batch_made[kind].push_back(name);
      }
      std::size_t batch_size = 0;
      for (auto& [kind, names] : batch_made) {
        const Series series = series_of(kind);
        auto counter = [&](const std::string& name) {
          return read_stamped_name(name, series.prefix, series.suffix)->counter;
        };
        std::sort(names.begin(), names.end(), [&](const auto& a, const auto& b) { return counter(a) < counter(b); });
        if (!made[kind].empty()) {
          EXPECT_GT(counter(names.front()), counter(made[kind].back())) << names.front();
        }
        made[kind].insert(made[kind].end(), names.begin(), names.end());
        std::vector<std::string> expected =
            series.rotated ? sorted(joined(names, newest(made[kind], c.retention))) : sorted(made[kind]);
        std::vector<std::string> in_folder = series_in(backup_dir(), series.prefix, series.suffix);
        EXPECT_EQ(sorted(in_folder), expected);
        batch_size += names.size();
      }
      // The second folder keeps the batch and the most recent copies up to
      // the retention, of every kind together.
      copies_made += batch_size;
      std::vector<std::string> copies = second_copies(second);
      EXPECT_EQ(copies.size(), std::max<std::size_t>(batch_size, std::min<std::size_t>(c.retention, copies_made)));
      for (const auto& [kind, names] : batch_made) {
        for (const std::string& name : names) EXPECT_TRUE(std::binary_search(copies.begin(), copies.end(), name));
      }
      for (const std::string& name : copies) EXPECT_TRUE(answered.contains(name)) << name;
    }
  }
}

// Calls at once, each taking a name, making its file and rotating with
// `keep` (1, 3 and 14) while it holds the name: its own file is there after
// its own rotation, no two calls share a name, the counters of the second
// are every one from 0 up, and the newest `keep` are never removed; the
// first call after them all leaves exactly `keep`.
TEST(Rotation, CallsAtOnceKeepTheirOwnAndTheNewestAndNeverShareAName) {
  test::PinnedClock clock("2026-06-07 08:09:10");
  constexpr int kThreads = 8;
  constexpr int kEach = 6;
  for (std::uint64_t keep : {1u, 3u, 14u}) {
    SCOPED_TRACE(keep);
    test::TempDir dir;
    auto make_and_rotate = [&]() -> std::string {
      BackupName name = BackupName::take(dir.path(), kManualPrefix, kPlainSuffix);
      platform::PartialFile file(dir.path() / name.name());
      EXPECT_FALSE(file.write_all(name.name()));
      EXPECT_FALSE(file.commit_new_name([&] { return name.next_try(); }));
      rotate_named_backups(dir.path(), kManualPrefix, kPlainSuffix, keep, name);
      EXPECT_EQ(test::read_file(name.path()), name.name());
      return name.name();
    };
    std::vector<std::future<std::vector<std::string>>> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.push_back(std::async(std::launch::async, [&] {
        std::vector<std::string> names;
        for (int i = 0; i < kEach; ++i) names.push_back(make_and_rotate());
        return names;
      }));
    }
    std::set<int> counters;
    for (auto& thread : threads) {
      for (const std::string& name : thread.get()) {
        EXPECT_TRUE(counters.insert(read_stamped_name(name, kManualPrefix, kPlainSuffix)->counter).second) << name;
      }
    }
    ASSERT_EQ(counters.size(), static_cast<std::size_t>(kThreads * kEach));
    EXPECT_EQ(*counters.rbegin(), kThreads * kEach - 1);
    const auto name_of = stamped_names(kManualPrefix, "20260607-080910", kPlainSuffix);
    std::vector<std::string> left = series_in(dir.path(), kManualPrefix, kPlainSuffix);
    EXPECT_GE(left.size(), keep);
    for (int newest_counter = kThreads * kEach - static_cast<int>(keep); newest_counter < kThreads * kEach;
         ++newest_counter) {
      EXPECT_TRUE(fs::exists(dir / name_of(newest_counter))) << newest_counter;
    }
    const std::string last = make_and_rotate();
    std::vector<std::string> expected;
    for (int n = kThreads * kEach + 1 - static_cast<int>(keep); n <= kThreads * kEach; ++n) {
      expected.push_back(name_of(n));
    }
    EXPECT_EQ(last, expected.back());
    EXPECT_EQ(series_in(dir.path(), kManualPrefix, kPlainSuffix), expected);
  }
}

// Through the running program, killed and started again between rounds:
// each round six backups asked for at once, then two one after another.
// Every backup is answered, no name is given twice (not after a restart, not
// in the second folder), each round's names come after the earlier ones,
// the newest three are always kept, and a backup asked for alone is there
// when answered and leaves exactly the newest three.
TEST(BackupBridge, BackupsAtOnceAndOneAfterAnotherThroughKillsNeverShareANameAndKeepTheNewest) {
  test::TempDir dir;
  fs::path data = dir / "data";
  fs::path second = dir / "kedua";
  fs::path backups = data / "backups";
  std::string admin;
  auto backup = [&](const test::Program& program) {
    test::Answer answer = program.call("db_backup_now", R"({"actorId":1})", admin);
    EXPECT_EQ(answer.status, 200) << answer.body;
    return answer.body.value("name", std::string());
  };
  // Stamp and counter, in the order of making.
  auto order = [](const std::string& name) {
    auto read = read_stamped_name(name, kManualPrefix, kPlainSuffix);
    return std::pair(read ? read->stamp : std::string(), read ? read->counter : -1);
  };
  std::set<std::string> answered;
  std::vector<std::string> made;
  constexpr int kRounds = 6;
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE(fmt::format("round {}", round));
    auto program = std::make_unique<test::Program>(data, test::free_port());
    if (round == 0) {
      admin = add_bridge_users(data).admin;
      Db db = Db::open(test::own_path(data / "pos.db"));
      ASSERT_TRUE(write_sync_metadata(db, kRetentionKey, "3").ok());
      Json dir_args{{"actorId", 1}, {"dir", second.string()}};
      ASSERT_EQ(program->call("db_backup_set_secondary", dir_args.dump(), admin).status, 200);
    }
    std::vector<std::future<std::string>> at_once;
    for (int i = 0; i < 6; ++i) at_once.push_back(std::async(std::launch::async, [&] { return backup(*program); }));
    std::vector<std::string> round_made;
    for (auto& call : at_once) round_made.push_back(call.get());
    std::sort(round_made.begin(), round_made.end(),
              [&](const std::string& a, const std::string& b) { return order(a) < order(b); });
    for (int i = 0; i < 2; ++i) {
      round_made.push_back(backup(*program));
      // Alone: there when answered, with its second copy, and the newest three stay.
      EXPECT_TRUE(fs::is_regular_file(backups / round_made.back())) << round_made.back();
      EXPECT_EQ(read_file(second / round_made.back()), read_file(backups / round_made.back()));
      EXPECT_EQ(series_in(backups, kManualPrefix, kPlainSuffix), newest(joined(made, round_made), 3));
    }
    for (const std::string& name : round_made) {
      EXPECT_TRUE(answered.insert(name).second) << "given twice: " << name;
      if (!made.empty()) {
        EXPECT_GT(order(name), order(made.back())) << name;
      }
    }
    made.insert(made.end(), round_made.begin(), round_made.end());
    EXPECT_EQ(second_copies(second).size(), 3u);
    program->stop(SIGKILL);
  }
  EXPECT_EQ(answered.size(), static_cast<std::size_t>(kRounds * 8));
}

}  // namespace
}  // namespace orven::db
