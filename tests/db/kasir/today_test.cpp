/*
 * Checks the day's sales figures and the best-seller list that two commands compute from the sales
 * tables. Rows go straight into penjualan and penjualan_detail through sale() and sold(), and
 * run() then asks the commands for their answer. A sale has to be written before its lines,
 * because sold() is the helper that recounts the kept totals and the recount should see the sale's
 * status. The pinned zone fixes where the local day begins.
 */
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "db/derived/sold_totals.h"
#include "db/kasir/kasir_fixture.h"
#include "test_support/pinned_zone.h"

namespace orven::db {
namespace {

using Names = std::vector<std::string>;

using test::PinnedZone;

class KasirToday : public test::KasirTest {
 protected:
  // A sale written at a local time given as an SQL expression.
  void sale(const std::string& id, const std::string& when, std::int64_t total, std::int64_t items,
            const std::string& status = "selesai", int kredit = 0) {
    // The time is pasted into the statement because a bound value would be stored as text and not
    // evaluated. A plain timestamp must therefore bring its own SQL quotes.
    db_.query_uncached(
           fmt::format("INSERT INTO penjualan (id_penjualan, total_item, total_harga, status, kredit, created_at) "
                       "VALUES (?1, ?2, ?3, ?4, ?5, {})",
                       when))
        .bind_all(id, items, total, status, kredit)
        .run();
  }
  void sold(const std::string& id_penjualan, std::int64_t id_produk, std::int64_t id_satuan, std::int64_t jumlah,
            bool bonus = false) {
    db_.query(
           "INSERT INTO penjualan_detail (id_penjualan, id_produk, id_satuan, harga_jual, jumlah, subtotal, is_bonus) "
           "VALUES (?1, ?2, ?3, 0, ?4, 0, ?5)")
        .bind_all(id_penjualan, id_produk, id_satuan, jumlah, bonus)
        .run();
    // Written around the sale postings, so the kept totals are recounted.
    refill_sold_totals(db_);
  }
  // Entries keep the order of the answer, so one comparison checks ranking and quantity together.
  Names top(const Json& args = Json::object()) {
    Names out;
    for (const Json& r : run("db_get_top_products", args)) {
      out.push_back(fmt::format("{}={}", r["nama_produk"].get<std::string>(), r["total_terjual"].get<std::int64_t>()));
    }
    return out;
  }

  // Local midnight in this zone is 17:00 UTC, so a day counted in UTC would have other limits.
  PinnedZone zone_{"Asia/Jakarta"};
};

// The day runs from local midnight up to, but not including, the next one. INV-A at midnight and
// INV-B on credit count: 20,000 + 5,000 = 25,000 and 2 + 1 = 3 items. The void sale and the two
// just outside the day add nothing.
TEST_F(KasirToday, TodaysFiguresCountLiveSalesOfTheLocalDayOnly) {
  EXPECT_EQ(run("db_get_today_stats", Json::object()).dump(), R"({"count":0,"revenue":0,"items":0})");
  sale("INV-A", "datetime('now','localtime','start of day')", 20'000, 2);
  sale("INV-B", "datetime('now','localtime')", 5'000, 1, "selesai", 1);
  sale("INV-C", "datetime('now','localtime')", 70'000, 4, "void");
  sale("INV-D", "datetime('now','localtime','start of day','-1 second')", 90'000, 9);
  sale("INV-E", "datetime('now','localtime','start of day','+1 day')", 90'000, 9);
  EXPECT_EQ(run("db_get_today_stats", Json::object()).dump(), R"({"count":2,"revenue":25000,"items":3})");
}

// Unsold active products fill the list with a quantity of 0. Names compare by byte, which puts
// "beras" last, and a limit of 0 means no rows, not the default.
TEST_F(KasirToday, WithoutSalesTheFirstActiveProductsComeByName) {
  product("P-1", "beras", 1, {{1, 1}});
  product("P-2", "Apel", 1, {{1, 1}});
  product("P-3", "Cabai", 1, {{1, 1}}, false);
  product("P-4", "Bawang", 1, {{1, 1}});
  EXPECT_EQ(top({{"limit", 2}}), (Names{"Apel=0", "Bawang=0"}));
  EXPECT_EQ(top(), (Names{"Apel=0", "Bawang=0", "beras=0"})) << "upper case before lower case";
  EXPECT_TRUE(run("db_get_top_products", {{"limit", 0}}).empty());
}

TEST_F(KasirToday, BestSellersCountQuantitiesAsSoldOnLiveSales) {
  std::int64_t susu = product("P-1", "Susu", 50, {{3, 12, "S12", 16'000}, {1, 1, "S1", 1'500}});
  std::int64_t teh = product("P-2", "Teh", 50, {{1, 1}});
  std::int64_t kopi = product("P-3", "Kopi", 50, {{1, 1}}, false);
  std::int64_t gula = product("P-4", "Gula", 50, {});
  std::int64_t air = product("P-5", "Air", 50, {{1, 1}});
  sale("INV-1", "datetime('now','localtime')", 0, 0);
  sold("INV-1", susu, 1, 3);
  sold("INV-1", susu, 3, 1);       // a box counts 1
  sold("INV-1", teh, 1, 2, true);  // bonus lines count
  sold("INV-1", kopi, 1, 100);
  sold("INV-1", air, 1, 2);
  sale("INV-2", "datetime('now','localtime')", 0, 0, "void");
  sold("INV-2", air, 1, 50);
  sold("INV-2", teh, 1, 50);
  sale("INV-3", "'2020-01-01 08:00:00'", 0, 0);
  sold("INV-3", gula, 1, 1);
  // Susu is 3 + 1 = 4, as the box is not multiplied by its 12. Air and Teh tie at 2 and fall back
  // to name order. Gula counts although its sale is from 2020, while inactive Kopi stays out
  // despite 100 sold. A negative limit cuts nothing off here.
  EXPECT_EQ(top({{"limit", -1}}), (Names{"Susu=4", "Air=2", "Teh=2", "Gula=1"}));
  EXPECT_EQ(top({{"limit", nullptr}}).size(), 4u);

  Json rows = run("db_get_top_products", {{"limit", 5}});
  // Price and unit name come from the unit with conversion 1, although the box was added first.
  EXPECT_EQ(rows[0].dump(),
            fmt::format(R"({{"id_produk":{},"kode_produk":"P-1","nama_produk":"Susu","foto":null,"stok_dasar":50,)"
                        R"("harga_jual":1500,"nama_satuan":"PCS","total_terjual":4}})",
                        susu));
  EXPECT_EQ(rows[3]["harga_jual"], 0) << "a product without units";
  EXPECT_EQ(rows[3]["nama_satuan"], "");
}

TEST_F(KasirToday, AtMostFiveBestSellersByDefault) {
  for (int i = 0; i < 7; ++i) product(fmt::format("P-{}", i), fmt::format("Produk {}", i), 1, {{1, 1}});
  EXPECT_EQ(top().size(), 5u);
  // SQLite keeps a blob as a blob even in a text column, so reading the code fails. The index in
  // the message counts from zero.
  db_.exec("UPDATE data_produk SET kode_produk = X'5031' WHERE id_produk = 1");
  EXPECT_EQ(refusal("db_get_top_products", Json::object()), "Invalid column type Blob at index: 1, name: kode_produk");
}

}  // namespace
}  // namespace orven::db
