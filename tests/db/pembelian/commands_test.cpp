#include <fmt/format.h>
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

// A purchase's total is the payable's start, a money amount like any other:
// lines each within their bounds whose sum passes 2^53 − 1 (the page could
// not read the payable, nor pay it in full) are refused, posted or edited,
// naming the line that carries the total past it, with nothing written. A
// total at the bound is taken and its payable is paid in full.
TEST_F(PurchaseCommands, APurchaseWhoseTotalPassesTheMoneyBoundIsRefusedPostedOrEdited) {
  std::int64_t gula = test::add_product(db_, "P-G", "Gula", 0, {{1, 1, 0}});
  std::int64_t kopi = test::add_product(db_, "P-K", "Kopi", 0, {{1, 1, 0}});
  auto args = [&](const std::string& faktur, std::int64_t kopi_qty, std::int64_t kopi_price) {
    return Json{{"idSupplier", supplier_},
                {"noFaktur", faktur},
                {"diskon", 0},
                {"bayar", 0},
                {"items",
                 Json::array({item_json(gula, 1, 1'000'000, 9'000'000'000), item_json(kopi, 1, kopi_qty, kopi_price)})},
                {"actorId", test::kPurchaseAdmin}};
  };
  // 9,000,000,000,000,000 + 7,209,999,999,279 passes the bound; with
  // 13,493 × 533,554,787 the total is the bound itself.
  const Json past = args("F-1", 721, kMaxHarga);
  const Json at = args("F-1", 13'493, 533'554'787);

  app::Reply small = call("db_insert_pembelian", args("F-0", 1, 1), test::kPurchaseAdmin);
  ASSERT_TRUE(small.ok) << small.body.dump();
  Json edit_past = past;
  edit_past["idPembelian"] = small.body;
  Json edit_at = at;
  edit_at["idPembelian"] = small.body;

  const std::pair<std::string, Json> refused[] = {{"db_insert_pembelian", past}, {"db_update_pembelian", edit_past}};
  for (const auto& [command, request] : refused) {
    std::vector<std::string> before = snapshot();
    app::Reply r = call(command, request, test::kPurchaseAdmin);
    EXPECT_EQ(r.body, "Item #2 (Kopi): total pembelian melewati batas") << command;
    EXPECT_EQ(snapshot(), before) << command;
  }

  app::Reply edited = call("db_update_pembelian", edit_at, test::kPurchaseAdmin);
  ASSERT_TRUE(edited.ok) << edited.body.dump();
  Json second = at;
  second["noFaktur"] = "F-2";
  app::Reply posted = call("db_insert_pembelian", second, test::kPurchaseAdmin);
  ASSERT_TRUE(posted.ok) << posted.body.dump();
  for (const Json& id : {small.body, posted.body}) {
    EXPECT_EQ(count("SELECT total_harga FROM pembelian WHERE id_pembelian = " + id.dump()), kMaxRupiah);
    app::Reply paid = call("db_bayar_tagihan",
                           {{"actorId", test::kPurchaseAdmin},
                            {"jenis", "hutang"},
                            {"idRef", std::to_string(id.get<std::int64_t>())},
                            {"jumlah", kMaxRupiah},
                            {"tanggal", nullptr},
                            {"catatan", nullptr}},
                           test::kPurchaseAdmin);
    EXPECT_TRUE(paid.ok) << paid.body.dump();
  }
}

// The price paid in the unit bought is taken when it is within the product
// writer's bound, though the piece price rounded from it would make the unit
// dearer than the bound: a BOX of 1,000 at 9,999,999,999 rounds to a piece of
// 10,000,000 (a box of 10,000,000,000), a PACK of 10 at 99,999,999 to the same
// piece beside that BOX. A unit whose exact price passes the bound is still
// refused.
TEST_F(PurchaseCommands, APriceWithinTheBoundInTheUnitBoughtIsTakenWhateverThePieceRoundsTo) {
  struct Case {
    std::string what;
    std::vector<test::UnitPrices> units;
    std::int64_t id_satuan;
    std::int64_t harga_beli;
    std::vector<std::int64_t> prices;  // of the units in their order; empty when refused
  };
  const std::vector<Case> cases = {
      {"a BOX of 1,000 at the bound", {{1, 1, 0}, {2, 1'000, 0}}, 2, kMaxHarga, {10'000'000, kMaxHarga}},
      {"a PACK of 10 beside a BOX of 1,000",
       {{1, 1, 0}, {3, 10, 0}, {2, 1'000, 0}},
       3,
       99'999'999,
       {10'000'000, 100'000'000, 9'999'999'900}},
      {"a PACK of 12, the piece rounded as always", {{1, 1, 0}, {3, 12, 0}}, 3, 25'000, {2'083, 24'996}},
      {"a CARTON whose exact price passes the bound", {{1, 1, 0}, {2, 1'000, 0}, {4, 10'000, 0}}, 2, kMaxHarga, {}},
  };
  int n = 0;
  for (const Case& c : cases) {
    std::int64_t id = test::add_product(db_, fmt::format("P-{}", ++n), "Barang", 0, c.units);
    Json request = {{"idSupplier", supplier_},
                    {"noFaktur", fmt::format("F-{}", n)},
                    {"diskon", 0},
                    {"bayar", 0},
                    {"items", Json::array({item_json(id, c.id_satuan, 1, c.harga_beli)})},
                    {"actorId", test::kPurchaseAdmin}};
    std::vector<std::string> before = snapshot();
    app::Reply r = call("db_insert_pembelian", request, test::kPurchaseAdmin);
    std::vector<std::int64_t> prices;
    for (const std::string& price :
         rows(fmt::format("SELECT harga_beli FROM data_produk_satuan WHERE id_produk = {} ORDER BY id", id))) {
      prices.push_back(std::stoll(price));
    }
    if (c.prices.empty()) {
      EXPECT_EQ(r.body, "Item #1 (Barang): harga beli tidak valid") << c.what;
      EXPECT_EQ(snapshot(), before) << c.what;
      continue;
    }
    ASSERT_TRUE(r.ok) << c.what << ": " << r.body.dump();
    EXPECT_EQ(prices, c.prices) << c.what;
    // The product is then saved unchanged.
    app::Reply detail = call("db_get_produk_detail", {{"id", id}}, test::kPurchaseAdmin);
    ASSERT_TRUE(detail.ok) << detail.body.dump();
    db_.exec("INSERT OR IGNORE INTO kategori (id_kategori, nama_kategori) VALUES (1, 'Umum')");
    app::Reply saved = call("db_update_produk", test::unchanged_product_args(id, detail.body, 1), test::kPurchaseAdmin);
    EXPECT_TRUE(saved.ok) << c.what << ": " << saved.body.dump();
  }
}

// Purchases an earlier build stored past the money bound sum past 64 bits:
// the summary answers their total saturated and their average from the
// exact sum.
TEST_F(PurchaseCommands, TheSummarysAverageComesFromTheExactSum) {
  for (const char* faktur : {"F-BIG-1", "F-BIG-2", "F-BIG-3"}) {
    db_.query(
           "INSERT INTO pembelian (id_supplier, total_item, total_harga, no_faktur, diskon, bayar, status, "
           "created_at, updated_at) VALUES (?1, 1, 5000000000000000001, ?2, 0, 0, 'selesai', "
           "'2025-03-10 09:00:00', '2025-03-10 09:00:00')")
        .bind_all(supplier_, faktur)
        .run();
  }
  app::Reply r = call("db_get_pembelian_summary", {{"dateStart", "2025-03-01"}, {"dateEnd", "2025-03-31"}},
                      test::kPurchaseAdmin);
  ASSERT_TRUE(r.ok) << r.body.dump();
  EXPECT_EQ(r.body.dump(),
            R"({"total_transaksi":3,"total_pengeluaran":9223372036854775807,"total_item":3,)"
            R"("rata_rata":5000000000000000001})");
}

}  // namespace
}  // namespace orven::db
