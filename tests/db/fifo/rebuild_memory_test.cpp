// The rebuild holds per-product state only: its peak memory on a long history
// stays the same when the history grows fourfold.

#include <gtest/gtest.h>

#include "bench_support/peak_memory.h"
#include "bench_support/stock_history.h"
#include "db/fifo.h"
#include "db/schema.h"
#include "test_support/own_path.h"
#include "test_support/sanitizer.h"
#include "test_support/temp_dir.h"

namespace orven::db {
namespace {

constexpr std::int64_t kProducts = 200;

// How far a rebuild of products × rounds movements raises resident memory, in
// KiB; nullopt when it failed or did not cost every sale line.
std::optional<long> rebuild_peak_kib(std::int64_t rounds) {
  test::TempDir dir;
  auto file = dir / "pos.db";
  {
    Db db = Db::open(test::own_path(file));
    if (!run_migrations(db, std::nullopt)) return std::nullopt;
    Transaction txn(db);
    test::write_stock_history(db, kProducts, rounds);
    txn.commit();
  }
  return test::peak_growth_kib_in_child([&] {
    Db db = Db::open(test::own_path(file));
    Transaction txn(db);
    auto counts = rebuild_fifo(db);
    return counts && counts->baris_penjualan == kProducts * (rounds / 2);
  });
}

TEST(FifoRebuildMemory, PeakMemoryStaysTheSameWhenTheHistoryGrowsFourfold) {
  if (test::kAddressSanitizer) {
    GTEST_SKIP() << "AddressSanitizer keeps freed memory in quarantine, so resident memory follows what was "
                    "allocated in all, not what is held at once";
  }
  auto small = rebuild_peak_kib(500);    // 100,000 movements
  auto large = rebuild_peak_kib(2'000);  // 400,000 movements
  ASSERT_TRUE(small && large) << "the rebuild failed or its peak could not be read";
  // Holding the history (about 1 KiB a movement) would add some 300 MiB here.
  EXPECT_LT(*large, *small + 8 * 1024) << "100,000 movements: " << *small << " KiB, 400,000: " << *large << " KiB";
  EXPECT_LT(*large, 48 * 1024) << "400,000 movements: " << *large << " KiB";
}

}  // namespace
}  // namespace orven::db
