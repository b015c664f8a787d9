#include "db/store/shared_snapshot.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "test_support/own_path.h"
#include "test_support/temp_dir.h"

namespace orven::db {
namespace {

class SharedSnapshotTest : public ::testing::Test {
 protected:
  void SetUp() override {
    writer_ = std::make_unique<Db>(Db::open(test::own_path(dir_ / "t.db")));
    writer_->query("PRAGMA journal_mode = WAL").step();
    writer_->exec("CREATE TABLE a (n INTEGER); CREATE TABLE b (n INTEGER); INSERT INTO a VALUES (0); "
                  "INSERT INTO b VALUES (0)");
    for (int i = 0; i < 3; ++i) readers_.push_back(Db::open(test::own_path(dir_ / "t.db")));
  }
  std::vector<Db*> readers() {
    std::vector<Db*> out;
    for (Db& r : readers_) out.push_back(&r);
    return out;
  }
  // Each commit moves both tables together: a state of the file has a == b.
  void commit_once(std::int64_t n) {
    writer_->exec("BEGIN");
    writer_->query("UPDATE a SET n = ?1").bind_all(n).run();
    writer_->query("UPDATE b SET n = ?1").bind_all(n).run();
    writer_->exec("COMMIT");
  }
  std::int64_t read(Db& db, const char* table) {
    return db.query(std::string("SELECT n FROM ") + table).single_int64();
  }
  test::TempDir dir_;
  std::unique_ptr<Db> writer_;
  std::vector<Db> readers_;
};

// While another connection commits without a pause, the readers begun
// together all read the one state they began on: the first reads table a,
// the last table b, long after. Without the probe's check they read states
// apart within a few hundred tries.
TEST_F(SharedSnapshotTest, ReadersBegunTogetherReadOneStateWhileCommitsLand) {
  std::atomic<bool> stop = false;
  std::thread writing([&] {
    for (std::int64_t n = 1; !stop; ++n) commit_once(n);
  });
  // Ended however the test ends.
  struct Ending {
    std::atomic<bool>& stop;
    std::thread& writing;
    ~Ending() {
      stop = true;
      writing.join();
    }
  } ending{stop, writing};
  int begun = 0;
  for (int i = 0; i < 3000; ++i) {
    std::optional<SharedSnapshot> shared = begin_shared_snapshot(readers());
    if (!shared) continue;
    ++begun;
    const std::int64_t first = read(readers_[0], "a");
    const std::int64_t middle = read(readers_[1], "a");
    const std::int64_t last = read(readers_[2], "b");
    ASSERT_EQ(first, middle) << "try " << i;
    ASSERT_EQ(first, last) << "try " << i;
    // The state stays as commits go on landing.
    EXPECT_EQ(read(readers_[2], "a"), first);
    shared->release();
  }
  EXPECT_GT(begun, 0);
}

// Released, the readers see the commits since; a reader already inside a
// transaction has its state set, so none begins and nothing is held.
TEST_F(SharedSnapshotTest, ReleasedReadersMoveOnAndAReaderInATransactionBeginsNone) {
  std::optional<SharedSnapshot> shared = begin_shared_snapshot(readers());
  ASSERT_TRUE(shared);
  EXPECT_EQ(read(readers_[0], "a"), 0);
  commit_once(7);
  EXPECT_EQ(read(readers_[0], "a"), 0);
  EXPECT_EQ(read(readers_[2], "b"), 0);
  shared->release();
  for (Db& r : readers_) {
    EXPECT_FALSE(r.in_transaction());
    EXPECT_EQ(read(r, "b"), 7);
  }

  readers_[1].exec("BEGIN");
  EXPECT_FALSE(begin_shared_snapshot(readers()));
  EXPECT_FALSE(readers_[0].in_transaction());
  EXPECT_FALSE(readers_[2].in_transaction());
  readers_[1].exec("COMMIT");

  // Left unreleased, its transactions end with it.
  { std::optional<SharedSnapshot> dropped = begin_shared_snapshot(readers()); }
  for (Db& r : readers_) EXPECT_FALSE(r.in_transaction());
}

}  // namespace
}  // namespace orven::db
