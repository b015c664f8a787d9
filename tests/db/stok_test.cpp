/*
 * Tests reading and changing a product's stored base stock, and the check that compares this
 * figure with the product's movements. add_product() sets the figure and move() inserts movement
 * rows, and neither touches the other side, so a test can set up whatever difference it needs. The
 * check reports stock minus (total in minus total out) for products where that is not 0. The last
 * test reaches the same check through the dispatcher, to see who may call it.
 */
#include "db/stok.h"
#include "db/stock_level.h"

#include <gtest/gtest.h>

#include "app/command_table.h"
#include "app/dispatcher.h"
#include "db/master_fixture.h"
#include "test_support/test_db.h"

namespace orven::db {
namespace {

TEST(Stok, StockChangesByDeltaAndAMissingProductReadsAsNone) {
  test::TestDb t;
  Db& db = t.db();
  auto p = test::add_product(db, "P1", "Gula", 5);
  // Stock may go below zero: 5 - 8 = -3 is stored as it is, not cut off at 0, and adding 10 then
  // gives 7.
  add_base_stock(db, p, -8);
  EXPECT_EQ(read_base_stock(db, p), -3);
  add_base_stock(db, p, 10);
  EXPECT_EQ(read_base_stock(db, p), 7);
  add_base_stock(db, 999, 4);  // changes nothing, fails nothing
  EXPECT_EQ(read_base_stock(db, 999), std::nullopt);
}

// Inserts a bare movement row and leaves the product's stock alone. The table name is joined into
// the SQL because a placeholder can stand for a value but not for a table.
void move(Db& db, const char* table, std::int64_t id_produk, std::int64_t qty) {
  db.query_uncached(std::string("INSERT INTO ") + table +
                    " (id_produk, qty, sumber, tanggal) VALUES (?1, ?2, 'uji', '2024-01-01')")
      .bind_all(id_produk, qty)
      .run();
}

TEST(StockConsistency, ListsOnlyProductsWhoseMovementsDisagreeByName) {
  test::TestDb t;
  Db& db = t.db();
  test::add_product(db, "K0", "Kosong", 0);              // no movements, 0: consistent
  auto lima = test::add_product(db, "L5", "lima", 5);    // no movements, 5: listed
  auto kurang = test::add_product(db, "G6", "Gula", 6);  // 10 in, 3 out: -1
  auto pas = test::add_product(db, "B7", "Beras", 7);    // 10 in, 3 out: consistent
  auto mati = test::add_product(db, "M2", "Minyak", 2);  // inactive, 1 in: +1
  db.query("UPDATE data_produk SET is_active = 0 WHERE id_produk = ?1").bind_all(mati).run();
  for (auto p : {kurang, pas}) {
    move(db, "stok_masuk", p, 10);
    move(db, "stok_keluar", p, 3);
  }
  move(db, "stok_masuk", mati, 1);
  move(db, "stok_masuk", 999, 4);  // a movement of a deleted product plays no part

  // Three of the five products differ: Gula 6 - (10 - 3) = -1, Minyak 2 - 1 = 1 although inactive,
  // and lima 5 - 0 = 5.
  auto rows = check_stock_consistency(db);
  ASSERT_EQ(rows.size(), 3u);
  // Plain text order: capitals before lower case.
  EXPECT_EQ(to_json(rows[0]), Json::parse(R"({"id_produk":)" + std::to_string(kurang) +
                                          R"(,"kode_produk":"G6","nama_produk":"Gula","stok_dasar":6,)"
                                          R"("total_masuk":10,"total_keluar":3,"selisih":-1})"));
  EXPECT_EQ(rows[1].nama_produk, "Minyak");
  EXPECT_EQ(rows[1].selisih, 1);
  EXPECT_EQ(rows[2].id_produk, lima);
  // A product without movements reports totals of 0, not null, and so remains in the comparison.
  EXPECT_EQ(rows[2].total_masuk, 0);
  EXPECT_EQ(rows[2].total_keluar, 0);
  EXPECT_EQ(rows[2].selisih, 5);

  // Only the consistent product is left, while the movement of product 999 is still stored and
  // must not produce a row.
  db.exec("DELETE FROM data_produk WHERE kode_produk <> 'B7'");
  EXPECT_TRUE(check_stock_consistency(db).empty());
}

TEST(StockConsistency, TheCommandIsForAnAdminAndAnswersAList) {
  test::AppFixture fixture;
  fixture.add_user(test::kAdmin, 1, true);
  fixture.add_user(test::kKasir, 2, true);
  {
    Db db = fixture.open();
    // Stock 3 without a movement row gives the check one entry with a difference of 3.
    test::add_product(db, "P1", "Gula", 3);
  }
  app::ActorTickets tickets(std::vector<std::uint8_t>(32, 7));
  app::Dispatcher dispatcher(app::command_table(), fixture.context(), &tickets);
  auto call = [&](std::optional<std::int64_t> user) {
    app::Call c{"db_cek_konsistensi_stok", Json::object(), std::nullopt};
    // The ticket comes from the same ActorTickets object the dispatcher was given. Without a user
    // the call carries no ticket, and it is refused in the same words as a cashier's.
    if (user) c.actor_ticket = fixture.ticket(tickets, *user);
    return dispatcher.call(std::move(c));
  };
  auto admin = call(test::kAdmin);
  ASSERT_TRUE(admin.ok) << admin.body;
  ASSERT_EQ(admin.body.size(), 1u);
  EXPECT_EQ(admin.body[0]["selisih"], 3);
  EXPECT_EQ(call(test::kKasir).body, "Aksi ini hanya untuk Admin");
  EXPECT_EQ(call(std::nullopt).body, "Aksi ini hanya untuk Admin");
}

}  // namespace
}  // namespace orven::db
