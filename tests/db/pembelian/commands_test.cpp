#include <gtest/gtest.h>

#include "app/command_table.h"
#include "app/dispatcher.h"
#include "db/kredit.h"
#include "db/pembelian.h"
#include "db/pembelian/purchase_fixture.h"
#include "db/transaksi.h"

namespace orven::db {
namespace {

class PurchaseCommands : public test::PurchaseTest {
 protected:
  PurchaseCommands()
      : tickets_(std::vector<std::uint8_t>(32, 7)), dispatcher_(app::command_table(), app_.context(), &tickets_) {}
  app::Reply call(std::string name, Json args, std::optional<std::int64_t> signed_in) {
    app::Call c{std::move(name), std::move(args), std::nullopt};
    if (signed_in) c.actor_ticket = app_.ticket(tickets_, *signed_in);
    return dispatcher_.call(std::move(c));
  }
  app::ActorTickets tickets_;
  app::Dispatcher dispatcher_;
};

TEST_F(PurchaseCommands, EveryPurchaseAndCreditCommandIsForAnActiveAdmin) {
  std::size_t rows = 0;
  for (auto part : {pembelian_commands(), transaksi_commands(), kredit_commands()}) {
    for (const CommandRow& row : part) {
      // The sale and its void and edit: for every signed-in user, the void and
      // edit answering a non-Admin themselves.
      if (row.name == "db_checkout" || row.name == "db_void_penjualan" || row.name == "db_update_penjualan") continue;
      EXPECT_EQ(row.access, Access::Admin) << row.name;
      EXPECT_EQ(row.pool, Pool::Worker) << row.name;
      ++rows;
    }
  }
  EXPECT_EQ(rows, 17u);

  const Json page = {{"page", 1},         {"limit", 100}, {"dateStart", "2024-01-01"}, {"dateEnd", "2024-01-31"},
                     {"sortDir", "desc"}, {"search", ""}};
  EXPECT_EQ(call("db_get_pembelian_paginated", page, test::kPurchaseKasir).body, "Aksi ini hanya untuk Admin");
  EXPECT_EQ(call("db_generate_no_faktur", Json::object(), std::nullopt).body, "Aksi ini hanya untuk Admin");
  EXPECT_TRUE(call("db_get_pembelian_paginated", page, test::kPurchaseAdmin).ok);
  // The optional acting user of a posting, when sent, is the signed-in one.
  Json post = {{"idSupplier", supplier_}, {"noFaktur", "F-1"}, {"diskon", 0}, {"bayar", 0},
               {"items", Json::array()},  {"actorId", 5}};
  EXPECT_EQ(call("db_insert_pembelian", post, test::kPurchaseAdmin).body,
            "Sesi login tidak valid. Silakan login ulang.");
  post["actorId"] = test::kPurchaseAdmin;
  EXPECT_EQ(call("db_insert_pembelian", post, test::kPurchaseAdmin).body, "Item pembelian kosong");
}

}  // namespace
}  // namespace orven::db
