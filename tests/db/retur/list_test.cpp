// The returns list and one return's detail: the Admin check, the page size
// held between 1 and 200, the filters and the refunds of active returns only.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <limits>

#include "db/retur/retur_fixture.h"

namespace orven::db {
namespace {

using test::kSaleAdmin;
using test::kSaleKasir;
using Numbers = std::vector<std::string>;

// Fixture for reading returns: most tests write return rows straight into the table to choose
// numbers, times and status, then read them through the app's named commands. The detail test
// posts a real sale and return instead, because it needs item lines.
class DaftarRetur : public test::SaleChangeTest {
 protected:
  DaftarRetur() {
    // Sale headers for the stored returns to refer to; the two ids also let the search test match
    // by sale.
    db_.exec(
        "INSERT INTO penjualan (id_penjualan, total_item, total_harga, created_at) VALUES "
        "('INV-20250310-0001', 1, 100000, '2025-03-10 08:00:00'), "
        "('INV-20250310-0002', 1, 100000, '2025-03-10 09:00:00')");
  }
  // A return row as the return posting leaves it.
  void stored(const std::string& no, const std::string& sale, const std::string& created_at, std::int64_t refund,
              const std::string& status = "selesai", std::int64_t id_user = kSaleAdmin) {
    // A cancellation reason is stored for "batal" only and stays NULL otherwise. The id follows
    // the order of the calls, which the sorting test relies on.
    db_.query(
           "INSERT INTO retur_penjualan (no_retur, id_penjualan, total_refund, alasan, id_user, status, "
           "batal_reason, created_at) VALUES (?1, ?2, ?3, 'Rusak', ?4, ?5, ?6, ?7)")
        .bind_all(no, sale, refund, id_user, status,
                  status == "batal" ? std::optional<std::string>("Salah catat") : std::nullopt, created_at)
        .run();
  }
  Json list(Json args) {
    Json base = {
        {"actorId", kSaleAdmin}, {"dateStart", "2025-03-01"}, {"dateEnd", "2025-03-31"}, {"page", 1}, {"limit", 20}};
    // The test's arguments replace the defaults key by key, so a case names only what it varies.
    for (auto& [k, v] : args.items()) base[k] = v;
    auto r = app_.run("db_get_retur_paginated", base);
    if (!r) ADD_FAILURE() << r.error();
    return r ? *r : Json();
  }
  // A call that succeeds yields "answered", which equals no expected message and so fails the
  // check.
  std::string refused(const std::string& name, const Json& args) {
    auto r = app_.run(name, args);
    return r ? "answered" : r.error();
  }
  Json run_detail(std::int64_t id_retur) {
    auto r = get_return_detail(db_, kSaleAdmin, id_retur);
    if (!r) ADD_FAILURE() << r.error();
    return r ? to_json(*r) : Json();
  }
  // Keeps the order of the reply, so comparing the result checks sorting as well as filtering.
  static Numbers numbers(const Json& reply) {
    Numbers out;
    for (const Json& r : reply["data"]) out.push_back(r["no_retur"].get<std::string>());
    return out;
  }

  // 45 returns over three days, every fifth cancelled.
  void many() {
    // i % 3 spreads the rows over 11 to 13 March and i also serves as the minute, which is valid
    // as long as it stays below 60.
    for (int i = 1; i <= 45; ++i) {
      stored(fmt::format("RTR-20250311-{:04}", i), "INV-20250310-0001",
             fmt::format("2025-03-{} 10:{:02}:00", 11 + i % 3, i), 1'000 * i, i % 5 == 0 ? "batal" : "selesai");
    }
  }
};

TEST_F(DaftarRetur, OnlyAnActiveAdminReads) {
  // User 9 has the same role value as the Admin added in the last test but is inactive, so the
  // role alone must not be enough.
  app_.add_user(9, 1, false);
  for (std::int64_t actor : {kSaleKasir, std::int64_t{9}, std::int64_t{99}, std::int64_t{0}}) {
    EXPECT_EQ(
        refused(
            "db_get_retur_paginated",
            {{"actorId", actor}, {"dateStart", "2025-03-01"}, {"dateEnd", "2025-03-31"}, {"page", 1}, {"limit", 20}}),
        "Aksi ini hanya untuk Admin")
        << actor;
    // Return 999 does not exist; the answer must still be the Admin message, not that the return
    // is missing.
    EXPECT_EQ(refused("db_get_retur_detail", {{"actorId", actor}, {"idRetur", 999}}), "Aksi ini hanya untuk Admin")
        << actor;
  }
}

TEST_F(DaftarRetur, PagesHoldBetweenOneAndTwoHundredRows) {
  many();
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  struct Case {
    std::int64_t page, limit;
    std::size_t rows;
  };
  // A page below 1 reads as page 1 and a limit below 1 as one row, so page 2 with limit -5 still
  // shows a row. Page 3 of 20 holds the last 5 of 45. With kMax, (page - 1) x limit does not fit
  // in 64 bits, yet the answer must be an empty page with the right total.
  for (const Case& c :
       {Case{1, 20, 20}, Case{3, 20, 5}, Case{4, 20, 0}, Case{0, 20, 20}, Case{-3, 20, 20}, Case{1, 0, 1},
        Case{1, -5, 1}, Case{2, -5, 1}, Case{1, 500, 45}, Case{kMax, 20, 0}, Case{kMax, kMax, 0}}) {
    Json reply = list({{"page", c.page}, {"limit", c.limit}});
    EXPECT_EQ(reply["data"].size(), c.rows) << c.page << "/" << c.limit;
    EXPECT_EQ(reply["total"], 45) << c.page << "/" << c.limit;
  }
  // 205 more rows make 250: with only 45, a limit of 500 could not show the cap of 200.
  for (int i = 46; i <= 250; ++i) {
    stored(fmt::format("RTR-20250312-{:04}", i), "INV-20250310-0002", "2025-03-12 12:00:00", 1);
  }
  EXPECT_EQ(list({{"limit", 500}})["data"].size(), 200u);
}

TEST_F(DaftarRetur, NewestFirstThenByIdAndOnlyActiveRefundsSum) {
  // A and C share a time, so the higher id puts C first; B is the newest but cancelled, so its
  // 7,000 stays out of the sums.
  stored("RTR-A", "INV-20250310-0001", "2025-03-11 10:00:00", 5'000);
  stored("RTR-B", "INV-20250310-0001", "2025-03-12 10:00:00", 7'000, "batal");
  stored("RTR-C", "INV-20250310-0002", "2025-03-11 10:00:00", 3'000);
  struct Case {
    Json status;
    Numbers rows;
    std::int64_t total, total_refund;
  };
  // Just the exact words "selesai" and "batal" filter. Another case, a leading blank or an unknown
  // word lists all three rows instead of refusing. The sum is 5,000 + 3,000 = 8,000, and 0 when
  // the cancelled ones are listed alone.
  for (const Case& c :
       {Case{nullptr, {"RTR-B", "RTR-C", "RTR-A"}, 3, 8'000}, Case{"selesai", {"RTR-C", "RTR-A"}, 2, 8'000},
        Case{"batal", {"RTR-B"}, 1, 0}, Case{"Selesai", {"RTR-B", "RTR-C", "RTR-A"}, 3, 8'000},
        Case{"semua", {"RTR-B", "RTR-C", "RTR-A"}, 3, 8'000}, Case{" batal", {"RTR-B", "RTR-C", "RTR-A"}, 3, 8'000}}) {
    Json reply = list({{"status", c.status}});
    EXPECT_EQ(numbers(reply), c.rows) << c.status;
    EXPECT_EQ(reply["total"], c.total) << c.status;
    EXPECT_EQ(reply["total_refund"], c.total_refund) << c.status;
  }
  std::string created_at = rows("SELECT created_at FROM retur_penjualan WHERE no_retur = 'RTR-B'")[0];
  // Comparing the dumped text pins the order of the keys too, which comparing single fields would
  // not.
  EXPECT_EQ(list({})["data"][0].dump(),
            R"({"id_retur":2,"no_retur":"RTR-B","id_penjualan":"INV-20250310-0001","created_at":")" + created_at +
                R"(","total_refund":7000,"alasan":"Rusak","nama_user":"User 1","status":"batal",)"
                R"("batal_reason":"Salah catat"})");
}

TEST_F(DaftarRetur, TheSearchMatchesNumberOrSaleAndTheRangeIsWholeDays) {
  // The first two rows sit on the first and last second of the day, the other two one second
  // outside it at either end.
  stored("RTR-20250311-0003", "INV-20250310-0001", "2025-03-11 00:00:00", 1'000);
  stored("RTR-20250311-0004", "INV-20250310-0002", "2025-03-11 23:59:59", 1'000);
  stored("RTR-20250312-0001", "INV-20250310-0002", "2025-03-12 00:00:00", 1'000);
  stored("RTR-20250310-0001", "INV-20250310-0001", "2025-03-10 23:59:59", 1'000);
  // The blanks and the tab around the dates are trimmed before the range is built.
  Json day = {{"dateStart", " 2025-03-11 "}, {"dateEnd", "2025-03-11\t"}};
  EXPECT_EQ(numbers(list(day)), (Numbers{"RTR-20250311-0004", "RTR-20250311-0003"}));
  struct Case {
    Json search;
    Numbers rows;
  };
  // "0002" is found through the sale's id, as no listed return carries it in its own number.
  // Letter case does not matter, and a blank search filters nothing. In "2_03%4" the underscore
  // stands for the 5 of 2503 and the percent sign for the text up to the final 4.
  for (const Case& c : {Case{"0003", {"RTR-20250311-0003"}}, Case{"rtr-20250311-0004", {"RTR-20250311-0004"}},
                        Case{"0002", {"RTR-20250311-0004"}}, Case{"   ", {"RTR-20250311-0004", "RTR-20250311-0003"}},
                        Case{nullptr, {"RTR-20250311-0004", "RTR-20250311-0003"}},
                        // The wildcards of LIKE act as such.
                        Case{"2_03%4", {"RTR-20250311-0004"}}}) {
    Json args = day;
    args["search"] = c.search;
    EXPECT_EQ(numbers(list(args)), c.rows) << c.search;
  }
  // An empty end date sorts before every stored time: nothing is listed.
  Json empty_end = list({{"dateEnd", ""}});
  EXPECT_EQ(empty_end["data"], Json::array());
  EXPECT_EQ(empty_end["total"], 0);
}

TEST_F(DaftarRetur, ADeletedRecorderShowsNoNameAndTheDetailKeepsLiveProducts) {
  std::int64_t apel = product("P-A", "Apel", 40, {{1, 1, 1'000, 1'500}, {2, 12, 12'000, 15'000}});
  std::int64_t beras = product("P-B", "Beras", 40, {{1, 1, 6'000, 10'000}});
  std::string sale = posted(this->sale({line(apel, 1, 1'500, 4), line(apel, 2, 15'000, 1), line(beras, 1, 10'000, 2)}));
  // The pack is returned before the pieces although it was sold after them, so the item order
  // expected below is that of the return, not of the sale.
  ReturResult r = returned(retur(sale, {{apel, 2, 1}, {apel, 1, 2}, {beras, 1, 1}}));
  ASSERT_TRUE(cancel_return(db_, kSaleAdmin, r.id_retur, "Salah catat"));
  Json detail = run_detail(r.id_retur);
  EXPECT_EQ(detail["header"]["no_retur"], r.no_retur);
  EXPECT_EQ(detail["header"]["status"], "batal");
  EXPECT_EQ(detail["header"]["batal_reason"], "Salah catat");
  // The items of a cancelled return remain readable, with the quantities and prices they were
  // booked at.
  EXPECT_EQ(detail["items"].dump(),
            fmt::format(R"([{{"id_produk":{0},"kode_produk":"P-A","nama_produk":"Apel","nama_satuan":"SATUAN-2",)"
                        R"("jumlah":1,"harga_jual":15000,"subtotal":15000}},)"
                        R"({{"id_produk":{0},"kode_produk":"P-A","nama_produk":"Apel","nama_satuan":"PCS",)"
                        R"("jumlah":2,"harga_jual":1500,"subtotal":3000}},)"
                        R"({{"id_produk":{1},"kode_produk":"P-B","nama_produk":"Beras","nama_satuan":"PCS",)"
                        R"("jumlah":1,"harga_jual":10000,"subtotal":10000}}])",
                        apel, beras));

  // The rows deleted next are still referred to by the sale and the return, so foreign keys must
  // be off until they are gone.
  db_.exec("PRAGMA foreign_keys = OFF");
  db_.query("DELETE FROM data_produk WHERE id_produk = ?1").bind_all(beras).run();
  db_.exec("DELETE FROM data_satuan WHERE id_satuan = 2; DELETE FROM users WHERE id = 1");
  db_.exec("PRAGMA foreign_keys = ON");
  // User 1 recorded the return and was the Admin used so far; with that account deleted, another
  // active Admin has to do the reading.
  app_.add_user(5, 1, true);
  auto after = get_return_detail(db_, 5, r.id_retur);
  ASSERT_TRUE(after) << after.error();
  Json items = to_json(*after)["items"];
  // The line of the deleted Beras drops out of the detail, while the Apel line whose unit was
  // deleted stays and shows "-" as its unit.
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0]["nama_satuan"], "-");
  // The missing recorder gives a null name and does not hide the return.
  EXPECT_TRUE(to_json(*after)["header"]["nama_user"].is_null());
  auto missing = get_return_detail(db_, 5, 999);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "Retur tidak ditemukan");
}

}  // namespace
}  // namespace orven::db
