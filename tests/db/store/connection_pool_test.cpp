// Connections kept between commands: a sale costs one sync, a thread reuses
// its own connection and never another thread's, a memory hand-back empties
// the idle ones' page caches, and the hold a restore needs closes them all
// and keeps new ones waiting.

#include "db/store/connection_pool.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <latch>
#include <set>
#include <thread>

#include "app/command_table.h"
#include "app/dispatcher.h"
#include "db/snapshot.h"
#include "db/transaksi/checkout_fixture.h"
#include "platform/memory.h"
#include "test_support/counting_vfs.h"
#include "test_support/eventually.h"
#include "test_support/own_path.h"

namespace orven::db {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class KeptConnections : public ::testing::Test {
 protected:
  sqlite3* lease_raw() { return open_db_connection(app_.app()).raw(); }
  std::int64_t marker() {
    Db db = open_db_connection(app_.app());
    return db.query("SELECT COUNT(*) FROM users").single_int64();
  }
  test::AppFixture app_;
  fs::path data_ = app_.dir() / "data";
};

// One sale on a warm program makes the one sync of its commit: no connection
// is opened, no WAL file made or deleted, also for the ticket check.
class SaleSyncs : public test::CheckoutTest {
 protected:
  SaleSyncs()
      : tickets_(std::vector<std::uint8_t>(32, 7)),
        dispatcher_(app::command_table(), app_.context(), &tickets_, app::Dispatcher::Pools{1, 1}) {
    teh_ = product("P-T", "Teh", 1'000, {{1, 1, 6'000, 10'000}});
  }
  app::Reply sale() {
    Json data = {{"actor_id", test::kSaleKasir}, {"total_harga", 50'000}, {"diskon", 0}, {"bayar", 50'000},
                 {"diterima", 50'000},           {"items", Json::array()}};
    for (int line = 0; line < 5; ++line) {
      data["items"].push_back(
          {{"id_produk", teh_}, {"id_satuan", 1}, {"harga_jual", 10'000}, {"jumlah", 1}, {"subtotal", 10'000}});
    }
    return dispatcher_.call(app::Call{"db_checkout", Json{{"data", data}}, app_.ticket(tickets_, test::kSaleKasir)});
  }
  app::ActorTickets tickets_;
  app::Dispatcher dispatcher_;
  std::int64_t teh_ = 0;
};

TEST_F(SaleSyncs, AFiveLineSaleMakesOneSync) {
  test::CountingVfs files(app_.dir() / "data");
  app::Reply first = sale();
  ASSERT_TRUE(first.ok) << first.body;
  files.reset();
  for (int i = 0; i < 3; ++i) {
    app::Reply r = sale();
    ASSERT_TRUE(r.ok) << r.body;
  }
  test::FileCounts counts = files.counts();
  EXPECT_EQ(counts.syncs, 3);
  EXPECT_EQ(counts.database_opens, 0);
  EXPECT_EQ(counts.wal_opens, 0);
  EXPECT_EQ(counts.wal_deletes, 0);
  EXPECT_EQ(stock(teh_), 1'000 - 4 * 5);
}

TEST_F(KeptConnections, CommandsOnOneThreadReuseItsConnectionOfEachKind) {
  test::CountingVfs files(data_);
  sqlite3* first = lease_raw();
  for (const char* name : {"db_get_all_settings", "db_get_kategori_all", "db_get_all_settings"}) {
    auto answer = app_.run(name, Json{{"search", ""}});
    ASSERT_TRUE(answer) << name << ": " << answer.error();
  }
  EXPECT_EQ(lease_raw(), first);
  sqlite3* posting = open_posting_connection(app_.app()).raw();
  EXPECT_NE(posting, first);
  EXPECT_EQ(open_posting_connection(app_.app()).raw(), posting);
  EXPECT_EQ(open_posting_connection(app_.app()).query("PRAGMA synchronous").first_int64(), 2);
  EXPECT_EQ(open_db_connection(app_.app()).query("PRAGMA synchronous").first_int64(), 1);
  test::FileCounts counts = files.counts();
  EXPECT_EQ(counts.database_opens, 2);  // one of each kind
  EXPECT_EQ(counts.wal_deletes, 0);

  // A second lease while the first is held is another connection; the kept one stays.
  Db held = open_db_connection(app_.app());
  Db nested = open_db_connection(app_.app());
  EXPECT_NE(nested.raw(), held.raw());
}

TEST_F(KeptConnections, AConnectionLeftInATransactionIsNotKept) {
  {
    Db db = open_db_connection(app_.app());
    db.exec("CREATE TEMP TABLE tanda (x)");  // only this connection sees it
    db.exec("BEGIN");
  }
  Db next = open_db_connection(app_.app());
  EXPECT_EQ(next.query("SELECT COUNT(*) FROM temp.sqlite_master WHERE name = 'tanda'").single_int64(), 0);
  EXPECT_FALSE(next.in_transaction());
}

// After a large job the idle kept connections give their page caches back
// and stay open: the next command reuses them and reads the same answer.
TEST_F(KeptConnections, HandingBackMemoryEmptiesIdlePageCachesAndKeepsTheConnections) {
  sqlite3* first = nullptr;
  std::int64_t users = 0;
  {
    Db db = open_db_connection(app_.app());
    first = db.raw();
    db.query("SELECT COUNT(*) FROM sqlite_schema").single_int64();
    users = db.query("SELECT COUNT(*) FROM users").single_int64();
  }
  KeptConnectionMemory before = kept_connection_memory();
  EXPECT_GE(before.connections, 1);
  EXPECT_GT(before.page_cache, 0);
  EXPECT_GT(before.schema, 0);

  platform::hand_back_free_memory();
  KeptConnectionMemory after = kept_connection_memory();
  EXPECT_EQ(after.connections, before.connections);
  // At most the one page each connection holds on to (4 KiB and its header).
  EXPECT_LT(after.page_cache, before.page_cache);
  EXPECT_LE(after.page_cache, after.connections * (4'096 + 1'024)) << before.page_cache;
  EXPECT_EQ(after.schema, before.schema);

  Db again = open_db_connection(app_.app());
  EXPECT_EQ(again.raw(), first);
  EXPECT_EQ(again.query("SELECT COUNT(*) FROM users").single_int64(), users);
}

TEST_F(KeptConnections, ThreadsNeverShareAConnection) {
  constexpr int kThreads = 4;
  std::latch all_hold(kThreads);
  std::vector<std::pair<sqlite3*, sqlite3*>> seen(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      {
        Db db = open_db_connection(app_.app());
        seen[t].first = db.raw();
        all_hold.arrive_and_wait();  // every thread holds its lease at once
      }
      seen[t].second = lease_raw();
    });
  }
  for (auto& t : threads) t.join();
  std::set<sqlite3*> distinct;
  for (auto [held, again] : seen) {
    EXPECT_EQ(again, held);  // each thread got its own back
    distinct.insert(held);
  }
  EXPECT_EQ(distinct.size(), static_cast<std::size_t>(kThreads));
}

TEST_F(KeptConnections, AFileReplacedUnderItsNameIsOpenedAfresh) {
  EXPECT_EQ(marker(), 0);
  {
    Db db = open_db_connection(app_.app());
    ASSERT_TRUE(copy_database_to_scratch_file(db, test::own_path(data_ / "other.db")));
  }
  {
    Db other = Db::open(test::own_path(data_ / "other.db"));
    other.exec("INSERT INTO users (id, name, email, password, level, is_active) VALUES (9, 'B', 'b@t', 'x', 1, 1)");
  }
  fs::rename(data_ / "other.db", data_ / "pos.db");
  EXPECT_EQ(marker(), 1);
}

TEST_F(KeptConnections, TheHoldWaitsForLeasesClosesEveryConnectionAndHoldsNewOpens) {
  // One worker keeps an idle connection, another is in use until the test
  // lets it go, and this thread keeps one too.
  std::latch ready(2);
  std::promise<void> let_go, idle_again;
  std::thread idle([&] {
    EXPECT_EQ(marker(), 0);
    ready.count_down();
    idle_again.get_future().wait();
    EXPECT_EQ(marker(), 1);
  });
  std::thread busy([&] {
    Db db = open_db_connection(app_.app());
    EXPECT_EQ(db.query("SELECT COUNT(*) FROM users").single_int64(), 0);
    ready.count_down();
    let_go.get_future().wait();
  });
  ready.wait();
  EXPECT_EQ(marker(), 0);
  ASSERT_TRUE(fs::exists(data_ / "pos.db-wal"));

  auto held = std::async(std::launch::async, [] { return hold_connections(); });
  auto came = [&] { return held.wait_for(0ms) == std::future_status::ready; };
  EXPECT_TRUE(test::eventually([&] { return connection_pool_waiters() >= 1 || came(); }));
  EXPECT_FALSE(came()) << "the hold came while a lease was out";
  let_go.set_value();
  busy.join();
  ConnectionHold hold = held.get();
  // Every connection closed: the last close took the WAL file away.
  EXPECT_FALSE(fs::exists(data_ / "pos.db-wal"));

  // The file can be changed now; opens on other threads wait for the release.
  {
    Db db = Db::open(test::own_path(data_ / "pos.db"));
    db.exec("INSERT INTO users (id, name, email, password, level, is_active) VALUES (9, 'B', 'b@t', 'x', 1, 1)");
  }
  std::atomic<bool> opened{false};
  std::thread waiting([&] {
    EXPECT_EQ(marker(), 1);
    opened = true;
  });
  EXPECT_TRUE(test::eventually([&] { return connection_pool_waiters() >= 1 || opened; }));
  EXPECT_FALSE(opened) << "a connection opened while the pool was held";
  hold.release();
  waiting.join();
  EXPECT_TRUE(opened);
  idle_again.set_value();
  idle.join();
  EXPECT_EQ(marker(), 1);
}

TEST_F(KeptConnections, TheHoldingThreadMayOpenButKeepsNothing) {
  EXPECT_EQ(marker(), 0);
  ConnectionHold hold = hold_connections();
  EXPECT_FALSE(fs::exists(data_ / "pos.db-wal"));
  EXPECT_EQ(marker(), 0);
  EXPECT_FALSE(fs::exists(data_ / "pos.db-wal"));  // closed at the end of its lease
  hold.release();
  sqlite3* after = lease_raw();
  EXPECT_EQ(marker(), 0);
  EXPECT_EQ(lease_raw(), after);                  // kept again,
  EXPECT_TRUE(fs::exists(data_ / "pos.db-wal"));  // and open
}

// A connection that wrote measures the tables it used as it closes, so that
// the next connection plans with their real sizes.
TEST_F(KeptConnections, AConnectionThatWroteLeavesPlannerStatisticsAtItsClose) {
  auto stat_rows = [&] {
    Db db = Db::open(test::own_path(data_ / "pos.db"));
    if (db.query("SELECT COUNT(*) FROM sqlite_master WHERE name = 'sqlite_stat1'").single_int64() == 0) return 0L;
    return static_cast<long>(db.query("SELECT COUNT(*) FROM sqlite_stat1 WHERE tbl = 'data_produk'").single_int64());
  };
  {
    Db db = open_db_connection(app_.app());
    db.exec(
        "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < 200) "
        "INSERT INTO data_produk (kode_produk, nama_produk) SELECT 'P' || x, 'Produk ' || (x % 20) FROM n");
    EXPECT_EQ(db.query("SELECT COUNT(*) FROM data_produk WHERE nama_produk = ?1").bind_all("Produk 7").single_int64(),
              10);
  }
  EXPECT_EQ(stat_rows(), 0);  // still kept, not closed
  ConnectionHold hold = hold_connections();
  EXPECT_GT(stat_rows(), 0);
}

}  // namespace
}  // namespace orven::db
