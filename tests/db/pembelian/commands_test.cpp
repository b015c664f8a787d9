#include <gtest/gtest.h>

#include "app/command_table.h"
#include "app/dispatcher.h"
#include "db/kredit.h"
#include "db/pembelian.h"
#include "db/pembelian/purchase_fixture.h"
#include "db/produk.h"
#include "db/store/money.h"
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

// One bound for a unit's prices, the product writer's: a purchase or a
// selling-price update past it is refused through the dispatcher with nothing
// written, and a product priced at it by a purchase is saved unchanged.
TEST_F(PurchaseCommands, AUnitPricePastTheProductWritersBoundIsRefusedAndOneAtItSavesTheProduct) {
  db_.exec("INSERT INTO kategori (nama_kategori) VALUES ('Minuman')");
  std::int64_t kategori = db_.last_insert_id();
  std::int64_t kopi = test::add_product(db_, "P-K", "Kopi", 0, {{1, 1, 0}, {2, 12, 0}});
  db_.query("UPDATE data_produk SET id_kategori = ?1").bind_all(kategori).run();
  auto purchase = [&](const std::string& faktur, std::int64_t id_satuan, std::int64_t harga_beli) {
    return Json{{"idSupplier", supplier_},
                {"noFaktur", faktur},
                {"diskon", 0},
                {"bayar", 0},
                {"items", Json::array({item_json(kopi, id_satuan, 1, harga_beli)})},
                {"actorId", test::kPurchaseAdmin}};
  };
  std::int64_t unit = count("SELECT id FROM data_produk_satuan WHERE id_satuan = 1");
  struct Case {
    std::string what;
    std::string command;
    Json args;
    std::string refusal;
  };
  const std::vector<Case> cases = {
      {"a piece past the bound", "db_insert_pembelian", purchase("F-1", 1, kMaxHarga + 1),
       "Item #1 (Barang): harga beli tidak valid"},
      {"a piece whose pack of 12 passes the bound", "db_insert_pembelian", purchase("F-1", 1, kMaxHarga / 12 + 1),
       "Item #1 (Kopi): harga beli tidak valid"},
      {"a price the page holds exactly", "db_insert_pembelian", purchase("F-1", 1, kMaxRupiah),
       "Item #1 (Barang): harga beli tidak valid"},
      {"a selling price past the bound", "db_update_harga_satuan",
       Json{{"items", Json::array({{{"id_produk_satuan", unit}, {"harga_jual", kMaxHarga + 1}}})},
            {"actorId", test::kPurchaseAdmin}},
       "Harga jual tidak valid"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> before = snapshot();
    std::vector<std::string> prices = rows("SELECT * FROM data_produk_satuan ORDER BY id");
    app::Reply r = call(c.command, c.args, test::kPurchaseAdmin);
    EXPECT_EQ(r.body, c.refusal) << c.what;
    EXPECT_EQ(snapshot(), before) << c.what;
    EXPECT_EQ(rows("SELECT * FROM data_produk_satuan ORDER BY id"), prices) << c.what;
  }

  app::Reply at_bound = call("db_insert_pembelian", purchase("F-2", 2, kMaxHarga), test::kPurchaseAdmin);
  ASSERT_TRUE(at_bound.ok) << at_bound.body.dump();
  app::Reply detail = call("db_get_produk_detail", {{"id", kopi}}, test::kPurchaseAdmin);
  ASSERT_TRUE(detail.ok) << detail.body.dump();
  Json unchanged = test::unchanged_product_args(kopi, detail.body, kategori);
  const Json& satuan = unchanged["data"]["satuan"];
  // The pack's price comes back from the piece's, 9,999,999,999 / 12 rounded.
  EXPECT_EQ(satuan[0]["harga_beli"], 833'333'333);
  EXPECT_EQ(satuan[1]["harga_beli"], 9'999'999'996);
  app::Reply saved = call("db_update_produk", unchanged, test::kPurchaseAdmin);
  EXPECT_TRUE(saved.ok) << saved.body.dump();
}

}  // namespace
}  // namespace orven::db
