/*
 * Inserts one incoming and one outgoing stock movement and checks that the kind picks the table,
 * that a missing unit is stored as NULL, and that the three time columns hold the same moment.
 */
#include "db/mutasi.h"

#include <gtest/gtest.h>

#include "test_support/test_db.h"

namespace orven::db {
namespace {

TEST(Mutasi, MovementRowsGoToTheirTableStampedWithOneLocalTime) {
  test::TestDb t;
  Db& db = t.db();
  // The clock is read on both sides of the inserts, so the stamp can be bounded without a fake
  // clock.
  std::string before = local_now_text();
  auto in = insert_movement(db, MovementKind::Masuk, {7, 2, 24, "pembelian", "F-1"});
  auto out = insert_movement(db, MovementKind::Keluar, {7, std::nullopt, 3, "opname", "OPN-20240105-0001"});
  std::string after = local_now_text();
  EXPECT_EQ(test::dump_rows(db, "SELECT id, id_produk, id_satuan, qty, sumber, no_referensi FROM stok_masuk"),
            (std::vector<std::string>{std::to_string(in) + "|7|2|24|pembelian|F-1"}));
  EXPECT_EQ(test::dump_rows(db, "SELECT id, id_produk, id_satuan, qty, sumber, no_referensi FROM stok_keluar"),
            (std::vector<std::string>{std::to_string(out) + "|7|NULL|3|opname|OPN-20240105-0001"}));
  for (const char* table : {"stok_masuk", "stok_keluar"}) {
    auto times = test::dump_rows(db, std::string("SELECT tanggal, created_at, updated_at FROM ") + table);
    ASSERT_EQ(times.size(), 1u);
    // The first 19 characters are the date and time to the second. At fixed width, text order is
    // time order, so the strings can be compared directly.
    std::string tanggal = times[0].substr(0, 19);
    EXPECT_EQ(times[0], tanggal + "|" + tanggal + "|" + tanggal) << table;
    EXPECT_GE(tanggal, before);
    EXPECT_LE(tanggal, after);
  }
}

}  // namespace
}  // namespace orven::db
