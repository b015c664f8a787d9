/*
 * Tests the stock count command db_stok_opname on a database with two products, gula_ with 7 in
 * stock and beras_ with 4. Both start out agreeing with their movement rows, so a difference found
 * after a count comes from the count itself. The tests send items through count_stock(), then look
 * at the reply, the stock, the opname movements and the audit rows. References carry the pinned
 * clock's date and a number that follows the highest one among that day's opname movements. The
 * last test leaves the command out and calls post_stock_count() from two threads.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>

#include "db/fifo.h"
#include "db/stock_level.h"
#include "db/stok.h"
#include "db/stok/stok_fixture.h"
#include "test_support/pinned_clock.h"

namespace orven::db {
namespace {

class StokOpname : public test::StokTest {
 protected:
  StokOpname() {
    // The base unit comes second here, after unit 2 with its factor of 12, so a count that booked
    // its movement in the first unit row would show id_satuan 2 instead of 1.
    gula_ = product("G-01", "Gula", 7, {test::UnitPrices{2, 12, 24000}, test::UnitPrices{1, 1, 2000}});
    beras_ = product("B-01", "Beras", 4, {test::UnitPrices{1, 1, 1000}});
    for (auto id : {gula_, beras_}) EXPECT_TRUE(sync_product_batches(db_, id, kSumberStokAwal));
    // product() sets the stock figure without a movement row. These rows supply the other side, so
    // stock minus movements is 7 - 7 and 4 - 4, and check_stock_consistency() has nothing to list
    // before a count.
    movement("stok_masuk", gula_, 7, "2024-01-01 08:00:00", "stok_awal");
    movement("stok_masuk", beras_, 4, "2024-01-01 08:00:00", "stok_awal");
  }

  // The actor is fixed to the admin here; the test of refused actors therefore calls run() itself.
  Result<Json> count_stock(const Json& items, Json catatan = nullptr) {
    return run("db_stok_opname", {{"actorId", test::kAdmin}, {"items", items}, {"catatan", catatan}});
  }

  // Gives the opname movements of both tables as text with fields joined by "|". They are sorted
  // by reference (column 6) and then product id (column 2), so the result follows neither
  // insertion nor request order.
  std::vector<std::string> movements() {
    return rows(
        "SELECT 'masuk', id_produk, id_satuan, qty, sumber, no_referensi FROM stok_masuk WHERE sumber = 'opname' "
        "UNION ALL SELECT 'keluar', id_produk, id_satuan, qty, sumber, no_referensi FROM stok_keluar "
        "WHERE sumber = 'opname' ORDER BY 6, 2");
  }

  // read_base_stock() answers nullopt for an unknown product, so value() throws here instead of
  // letting a wrong id pass as stock 0.
  std::int64_t stock(std::int64_t id) { return read_base_stock(db_, id).value(); }

  test::PinnedClock clock_{"2025-03-04 10:00:00"};
  std::int64_t gula_ = 0, beras_ = 0;
};

TEST_F(StokOpname, ACountChangesTheDifferingProductAndOnlyCountsTheOther) {
  auto r =
      count_stock(Json::array({{{"id_produk", gula_}, {"stok_fisik", 5}}, {{"id_produk", beras_}, {"stok_fisik", 4}}}),
                  "  Hitung akhir bulan  ");
  ASSERT_TRUE(r) << r.error();
  // The difference is counted minus recorded: 5 - 7 = -2. Beras was counted at its recorded 4, so
  // it is missing from "rows" and appears as the 1 in "tidak_berubah". The spaces around the note
  // are gone.
  EXPECT_EQ(*r,
            Json::parse(R"({"no_referensi":"OPN-20250304-0001","tanggal":"2025-03-04 10:00:00",)"
                        R"("catatan":"Hitung akhir bulan","rows":[{"id_produk":1,"kode_produk":"G-01",)"
                        R"("nama_produk":"Gula","stok_sistem":7,"stok_fisik":5,"selisih":-2}],"tidak_berubah":1})"));
  EXPECT_EQ(stock(gula_), 5);
  EXPECT_EQ(stock(beras_), 4);
  // The movement is in the base unit (PCS, konversi 1), not the first unit row.
  EXPECT_EQ(movements(), (std::vector<std::string>{"keluar|1|1|2|opname|OPN-20250304-0001"}));
  // The audit detail counts both items as "dihitung" but one as "berubah", so an item without a
  // difference still leaves a trace there.
  EXPECT_EQ(audit_rows(), (std::vector<test::AuditRow>{{test::kAdmin, "stok.opname", "data_produk", "0",
                                                        R"({"ref":"OPN-20250304-0001","dihitung":2,"berubah":1,)"
                                                        R"("catatan":"Hitung akhir bulan"})"}}));
  EXPECT_TRUE(check_fifo_consistency(db_).empty());
  EXPECT_TRUE(check_stock_consistency(db_).empty());
}

TEST_F(StokOpname, OnlyAChangingCountUsesUpTheDaysNumber) {
  // Counting 7 where 7 is recorded writes an audit row but no movement. Since numbers follow from
  // stored movements, the reference shown here is given out again to the next count.
  auto unchanged = count_stock(Json::array({{{"id_produk", gula_}, {"stok_fisik", 7}}}));
  ASSERT_TRUE(unchanged);
  EXPECT_EQ((*unchanged)["no_referensi"], "OPN-20250304-0001");
  EXPECT_EQ((*unchanged)["rows"], Json::array());
  EXPECT_EQ((*unchanged)["tidak_berubah"], 1);
  EXPECT_EQ(audit_rows().back().detail, R"({"ref":"OPN-20250304-0001","dihitung":1,"berubah":0,"catatan":null})");

  auto first = count_stock(Json::array({{{"id_produk", gula_}, {"stok_fisik", 12}}}));
  ASSERT_TRUE(first);
  EXPECT_EQ((*first)["no_referensi"], "OPN-20250304-0001");
  auto second = count_stock(Json::array({{{"id_produk", gula_}, {"stok_fisik", 0}}}));
  ASSERT_TRUE(second);
  EXPECT_EQ((*second)["no_referensi"], "OPN-20250304-0002");
  // Other sources and other days play no part.
  movement("stok_masuk", beras_, 1, "2025-03-04 09:00:00", "penyesuaian", "OPN-20250304-0009");
  // On the new date the numbering starts over at 0001, although the day before had reached 0002.
  clock_.advance_days(1);
  auto next_day = count_stock(Json::array({{{"id_produk", gula_}, {"stok_fisik", 3}}}));
  ASSERT_TRUE(next_day);
  EXPECT_EQ((*next_day)["no_referensi"], "OPN-20250305-0001");
  // The quantities follow the stock from count to count: 7 to 12 is 5 in, 12 to 0 is 12 out, and 0
  // to 3 is 3 in.
  EXPECT_EQ(movements(),
            (std::vector<std::string>{"masuk|1|1|5|opname|OPN-20250304-0001", "keluar|1|1|12|opname|OPN-20250304-0002",
                                      "masuk|1|1|3|opname|OPN-20250305-0001"}));
}

// The day's last number the writer gives is taken; past it a changing count
// is refused in the writer's words and leaves nothing behind.
TEST_F(StokOpname, PastTheDaysLastNumberACountIsRefused) {
  // Seeding the reference directly puts the day one step before its end: the next count gets
  // ...990 + 1 = ...991, which is still accepted.
  movement("stok_masuk", beras_, 1, "2025-03-04 09:00:00", "opname", "OPN-20250304-9007199254740990");
  auto last = count_stock(Json::array({{{"id_produk", gula_}, {"stok_fisik", 8}}}));
  ASSERT_TRUE(last) << last.error();
  EXPECT_EQ((*last)["no_referensi"], "OPN-20250304-9007199254740991");
  // The second reference has twenty digits, more than a 64-bit integer can hold, and has to end in
  // the same refusal rather than in an error or a wrapped number.
  for (const char* stored : {"OPN-20250304-9007199254740991", "OPN-20250304-99999999999999999999"}) {
    SCOPED_TRACE(stored);
    db_.exec("DELETE FROM stok_keluar WHERE sumber = 'opname'");
    movement("stok_keluar", beras_, 1, "2025-03-04 09:30:00", "opname", stored);
    auto before = rows("SELECT * FROM stok_masuk UNION ALL SELECT * FROM stok_keluar");
    auto audits = audit_rows().size();
    auto r = count_stock(Json::array({{{"id_produk", gula_}, {"stok_fisik", 9}}}));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "Nomor opname hari ini sudah habis");
    // Stock stays at the 8 set by the accepted count above, not at the refused 9.
    EXPECT_EQ(stock(gula_), 8);
    EXPECT_EQ(rows("SELECT * FROM stok_masuk UNION ALL SELECT * FROM stok_keluar"), before);
    EXPECT_EQ(audit_rows().size(), audits);
  }
}

TEST_F(StokOpname, AFailingLaterItemLeavesNothingOfTheCount) {
  // The valid item stands before the unknown one. Had the count kept its work item by item, gula_
  // would already be up by 13 with a new or changed layer when product 999 turned out to be
  // missing.
  auto before_layers = rows("SELECT * FROM stok_batch_fifo ORDER BY id");
  auto r = count_stock(
      Json::array({{{"id_produk", gula_}, {"stok_fisik", 20}}, {{"id_produk", 999}, {"stok_fisik", 1}}}), "Catatan");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "Produk #999 tidak ditemukan");
  EXPECT_EQ(stock(gula_), 7);
  EXPECT_TRUE(movements().empty());
  EXPECT_EQ(rows("SELECT * FROM stok_batch_fifo ORDER BY id"), before_layers);
  EXPECT_TRUE(audit_rows().empty());
}

TEST_F(StokOpname, EveryRefusalHasItsMessageAndTheFirstOffendingItemDecides) {
  Json many = Json::array();
  // One item over the limit of 5000. Most of these ids don't exist, yet the expected message is
  // about the size, so the size has to decide before products are looked up.
  for (int i = 0; i < 5001; ++i) many.push_back({{"id_produk", i + 1}, {"stok_fisik", 0}});
  auto item = [](std::int64_t id, std::int64_t fisik) { return Json{{"id_produk", id}, {"stok_fisik", fisik}}; };
  struct Case {
    std::int64_t actor;
    Json items;
    Json catatan;
    std::string message;
  };
  // Several cases break two rules at once to pin down which one wins. A cashier with an empty list
  // hears about the role, and unknown product 77 with -1 hears about the quantity. With items 1,
  // 55, 1 the missing product in second place is reported, not the duplicate in third.
  const Case cases[] = {
      {test::kKasir, Json::array(), nullptr, "Aksi ini hanya untuk Admin"},
      {test::kInactiveAdmin, Json::array({item(1, 1)}), nullptr, "Aksi ini hanya untuk Admin"},
      {test::kAdmin, Json::array(), nullptr, "Tidak ada produk yang dihitung"},
      {test::kAdmin, many, nullptr, "Terlalu banyak produk dalam satu opname (maksimal 5.000)"},
      {test::kAdmin, Json::array({item(1, 1)}), std::string(201, 'x'), "Catatan maksimal 200 karakter"},
      {test::kAdmin, Json::array({item(1, 7), item(1, 7)}), nullptr, "Produk yang sama muncul lebih dari sekali"},
      {test::kAdmin, Json::array({item(1, 1), item(2, -1)}), nullptr, "Stok fisik produk #2 tidak valid"},
      {test::kAdmin, Json::array({item(1, 1'000'000'001)}), nullptr, "Stok fisik produk #1 tidak valid"},
      {test::kAdmin, Json::array({item(77, -1), item(1, 1)}), nullptr, "Stok fisik produk #77 tidak valid"},
      {test::kAdmin, Json::array({item(1, 1), item(55, 1), item(1, 2)}), nullptr, "Produk #55 tidak ditemukan"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    auto r = run("db_stok_opname", {{"actorId", c.actor}, {"items", c.items}, {"catatan", c.catatan}});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), c.message);
  }
  // The cases share one database, so a single look after the loop reveals a write left behind by
  // any of them.
  EXPECT_EQ(stock(gula_), 7);
  EXPECT_TRUE(movements().empty());
  EXPECT_TRUE(audit_rows().empty());
}

TEST_F(StokOpname, TheLimitsOfCountAndNoteAreAccepted) {
  // Both values sit exactly on their limits; the refusal cases use 1'000'000'001 and 201
  // characters, one more each.
  auto r = count_stock(Json::array({{{"id_produk", gula_}, {"stok_fisik", 1'000'000'000}}}), std::string(200, 'x'));
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ((*r)["catatan"], std::string(200, 'x'));
  EXPECT_EQ(stock(gula_), 1'000'000'000);
  auto blank = count_stock(Json::array({{{"id_produk", beras_}, {"stok_fisik", 4}}}), "   ");
  ASSERT_TRUE(blank);
  // A note of spaces alone is empty once trimmed and is answered as null, not as an empty string.
  EXPECT_EQ((*blank)["catatan"], nullptr);
  EXPECT_TRUE(check_fifo_consistency(db_).empty());
}

TEST_F(StokOpname, NegativeStockInactiveAndUnitlessProductsAreCounted) {
  // A stock of -3 with 3 out and nothing in is consistent, so the closing checks judge the count
  // alone.
  std::int64_t minus = product("M-01", "Minus", -3);
  movement("stok_keluar", minus, 3, "2024-01-01 08:00:00", "penjualan");
  std::int64_t tanpa = product("T-01", "Tanpa Satuan", 2, {});
  movement("stok_masuk", tanpa, 2, "2024-01-01 08:00:00", "stok_awal");
  db_.query("UPDATE data_produk SET is_active = 0 WHERE id_produk = ?1").bind_all(tanpa).run();
  auto r =
      count_stock(Json::array({{{"id_produk", tanpa}, {"stok_fisik", 0}}, {{"id_produk", minus}, {"stok_fisik", 0}}}));
  ASSERT_TRUE(r) << r.error();
  // Rows come in request order.
  EXPECT_EQ((*r)["rows"][0]["selisih"], -2);
  // Counting 0 on a stock of -3 gives 0 - (-3) = 3, so emptying the shelf on paper is booked as
  // incoming goods.
  EXPECT_EQ((*r)["rows"][1]["selisih"], 3);
  // Both rows share a reference, so product id decides and 3 precedes 4, the reverse of the
  // request. The product without units gets NULL as its id_satuan.
  EXPECT_EQ(movements(), (std::vector<std::string>{"masuk|3|1|3|opname|OPN-20250304-0001",
                                                   "keluar|4|NULL|2|opname|OPN-20250304-0001"}));
  EXPECT_EQ(stock(minus), 0);
  EXPECT_EQ(stock(tanpa), 0);
  EXPECT_TRUE(check_fifo_consistency(db_).empty());
  EXPECT_TRUE(check_stock_consistency(db_).empty());
}

TEST_F(StokOpname, AnItemFieldGivenTwiceOrAFractionIsRefusedBeforeAnyWork) {
  // Sent as raw text because a Json object holds one value per key and could not carry the
  // repeated stok_fisik. The third body leaves the field out altogether.
  for (const char* body : {R"({"actorId":1,"items":[{"id_produk":1,"stok_fisik":3,"stok_fisik":5}],"catatan":null})",
                           R"({"actorId":1,"items":[{"id_produk":1,"stok_fisik":3.5}],"catatan":null})",
                           R"({"actorId":1,"items":[{"id_produk":1}],"catatan":null})"}) {
    SCOPED_TRACE(body);
    EXPECT_FALSE(fixture_.run_body("db_stok_opname", body));
  }
  // An unknown extra field in an item is tolerated, and the count goes through, taking gula_ from
  // 7 to 3.
  EXPECT_TRUE(fixture_.run_body("db_stok_opname",
                                R"({"actorId":1,"items":[{"id_produk":1,"stok_fisik":3,"lain":1}],"catatan":null})"));
  EXPECT_EQ(stock(gula_), 3);
}

TEST_F(StokOpname, TwoCountsAtOnceTakeDifferentNumbers) {
  // Prefilled with a failure, so a slot that its thread never wrote fails the assertions below.
  std::vector<Result<OpnameResult>> results(2, fail("belum"));
  std::vector<std::thread> threads;
  for (int i = 0; i < 2; ++i) {
    // Each thread opens its own connection and writes its own slot, so the results need no lock.
    // The index is captured by value because the loop changes it while threads run. The products
    // differ, which leaves the day's number as what the two counts compete for.
    threads.emplace_back([&, i] {
      Db db = open_posting_connection(fixture_.app());
      results[static_cast<std::size_t>(i)] =
          post_stock_count(db, test::kAdmin, {{i == 0 ? gula_ : beras_, 100 + i}}, std::nullopt);
    });
  }
  for (auto& t : threads) t.join();
  ASSERT_TRUE(results[0]) << results[0].error();
  ASSERT_TRUE(results[1]) << results[1].error();
  std::set<std::string> refs{results[0]->no_referensi, results[1]->no_referensi};
  // Either thread may come first, so the references are compared as a set; a number given out
  // twice would shrink it to one entry.
  EXPECT_EQ(refs, (std::set<std::string>{"OPN-20250304-0001", "OPN-20250304-0002"}));
  EXPECT_TRUE(check_fifo_consistency(db_).empty());
}

}  // namespace
}  // namespace orven::db
