/*
 * Checks how the cfg.metode_hpp row of sync_metadata decides whether FIFO costing is on.
 */
#include <gtest/gtest.h>

#include "db/fifo.h"
#include "test_support/test_db.h"

namespace orven::db {
namespace {

TEST(MetodeHpp, OnlyTheExactTextSnapshotTurnsFifoOff) {
  test::TestDb t;
  Db& db = t.db();
  EXPECT_TRUE(is_fifo_active(db));  // no row
  const std::pair<std::optional<std::string>, bool> cases[] = {
      {"snapshot", false}, {"fifo", true},       {"Snapshot", true}, {" snapshot", true},
      {"", true},          {std::nullopt, true}, {"lifo", true},
  };
  for (const auto& [value, fifo] : cases) {
    // Replacing the row under the same key lets one database serve all the cases; std::nullopt is
    // the case of a row whose value is NULL.
    db.query("INSERT OR REPLACE INTO sync_metadata (key, value) VALUES ('cfg.metode_hpp', ?1)").bind_all(value).run();
    EXPECT_EQ(is_fifo_active(db), fifo) << value.value_or("NULL");
  }
}

TEST(MetodeHpp, AnUnreadableSettingCountsAsFifo) {
  test::TestDb t;
  // Without the table the lookup itself fails, and the answer must still be true.
  t.db().exec("DROP TABLE sync_metadata");
  EXPECT_TRUE(is_fifo_active(t.db()));
}

}  // namespace
}  // namespace orven::db
