// The sales-history list and summary: the range of whole days, the status and
// cashier filters, sorting, paging at the edges and the strict row reads.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <limits>

#include "db/kasir/kasir_fixture.h"

namespace orven::db {
namespace {

using Ids = std::vector<std::string>;

// Writes sales straight into the penjualan table, calls the two history commands with JSON
// arguments and compares the replies. Each test starts from a freshly built fixture: it fills the
// table through sale() or three_days(), then reads it back through page() for the list or
// summary() for the totals. ids() and counts() reduce a list reply to its row order and its four
// totals, so one case can check both. Some tests alter stored rows with SQL between writing and
// reading, which makes the order of their steps matter.
class RiwayatPenjualan : public test::KasirTest {
 protected:
  RiwayatPenjualan() {
    app_.add_user(1, 1, true);
    app_.add_user(2, 2, true);
  }

  // A negative diterima stands for "paid exactly" and is stored as the total, so a test names it
  // only when the amount received matters.
  void sale(const std::string& id, const std::string& created_at, std::int64_t total, std::int64_t items,
            std::int64_t id_user = 1, const std::string& status = "selesai", std::int64_t diterima = -1) {
    // ?3 fills both total_harga and bayar, which agrees with the fixed discount of 0.
    db_.query(
           "INSERT INTO penjualan (id_penjualan, total_item, total_harga, diskon, bayar, diterima, id_user, status, "
           "created_at) VALUES (?1, ?2, ?3, 0, ?3, ?4, ?5, ?6, ?7)")
        .bind_all(id, items, total, diterima < 0 ? total : diterima, id_user, status, created_at)
        .run();
  }

  Json page(Json args) {
    Json base = {
        {"page", 1}, {"limit", 100}, {"dateStart", "2025-03-01"}, {"dateEnd", "2025-03-31"}, {"sortDir", "desc"}};
    // Given keys replace the defaults or add to them. A null is sent as null, not dropped, so a
    // test can tell an explicit null from a missing key.
    for (auto& [k, v] : args.items()) base[k] = v;
    return run("db_get_penjualan_paginated", base);
  }
  // Keeps the reply's order, so comparing with a list of ids checks the sorting as well as the
  // filter.
  static Ids ids(const Json& reply) {
    Ids out;
    for (const Json& r : reply["data"]) out.push_back(r["id_penjualan"].get<std::string>());
    return out;
  }
  // total, filtered, grand_total, grand_item.
  static std::vector<std::int64_t> counts(const Json& reply) {
    return {reply["total"].get<std::int64_t>(), reply["filtered"].get<std::int64_t>(),
            reply["grand_total"].get<std::int64_t>(), reply["grand_item"].get<std::int64_t>()};
  }
  Json summary(const std::string& start, const std::string& end, Json id_user = nullptr) {
    return run("db_get_penjualan_summary", {{"dateStart", start}, {"dateEnd", end}, {"idUser", id_user}});
  }

  // Three live sales and one void across three days, two cashiers.
  void three_days() {
    // The live sales add up to 10000 + 20000 + 7000 = 37000 and 2 + 3 + 4 = 9 items. Cashier 2
    // alone has 27000 and 7. Other tests rely on these sums, so changing an amount here changes
    // their expected values.
    sale("INV-1", "2025-03-10 08:00:00", 10'000, 2, 1);
    sale("INV-2", "2025-03-11 09:00:00", 20'000, 3, 2);
    sale("INV-3", "2025-03-11 10:00:00", 5'000, 1, 1, "void");
    sale("INV-4", "2025-03-12 11:00:00", 7'000, 4, 2);
  }
};

TEST_F(RiwayatPenjualan, AnEmptyRangeAnswersNothingAndZeros) {
  three_days();
  Json reply = page({{"dateStart", "2025-04-01"}, {"dateEnd", "2025-04-30"}});
  // Comparing the dumped text also fixes the key order, and that empty sums come back as 0, not
  // null.
  EXPECT_EQ(reply.dump(), R"({"data":[],"total":0,"filtered":0,"grand_total":0,"grand_item":0})");
  EXPECT_EQ(summary("2025-04-01", "2025-04-30").dump(),
            R"({"total_transaksi":0,"total_pendapatan":0,"total_item":0,"rata_rata":0})");
}

TEST_F(RiwayatPenjualan, TheRowCarriesEveryFieldInOrder) {
  sale("INV-1", "2025-03-10 08:00:00", 10'000, 2, 2, "void", 8'000);
  // Has no WHERE, so it must run before INV-2 is inserted; otherwise that sale would get a
  // void_reason too and the null check below would fail.
  db_.exec("UPDATE penjualan SET diskon = 500, bayar = 9000, void_reason = 'Salah input'");
  sale("INV-2", "2025-03-10 09:00:00", 3'000, 1, 77);
  Json reply = page({{"sortDir", "asc"}});
  // The expected kembalian is 8000 - 10000 = -2000, counted from total_harga; counting from bayar
  // (9000) would give -1000.
  EXPECT_EQ(reply["data"][0].dump(),
            R"({"id_penjualan":"INV-1","total_item":2,"total_harga":10000,"diskon":500,"bayar":9000,)"
            R"("diterima":8000,"kembalian":-2000,"status":"void","void_reason":"Salah input","id_user":2,)"
            R"("nama_kasir":"User 2","created_at":"2025-03-10 08:00:00"})");
  // A cashier with no user row shows "-".
  EXPECT_EQ(reply["data"][1]["nama_kasir"], "-");
  EXPECT_TRUE(reply["data"][1]["void_reason"].is_null());
}

TEST_F(RiwayatPenjualan, StatusFiltersExactlyAndOnlyLiveSalesAreSummed) {
  three_days();
  struct Case {
    Json status;
    Ids rows;
    std::vector<std::int64_t> counts;
  };
  for (const Case& c : {
           // The void sale is listed and counted, giving 4 rows, but its 5000 and 1 item stay out
           // of the sums. The "VOID", "Selesai" and " void" cases expect this same answer: a
           // status that is not an exact match acts as no filter, not as one that matches nothing.
           Case{nullptr, {"INV-4", "INV-3", "INV-2", "INV-1"}, {4, 4, 37'000, 9}},
           Case{"selesai", {"INV-4", "INV-2", "INV-1"}, {3, 3, 37'000, 9}},
           Case{"void", {"INV-3"}, {1, 1, 0, 0}},
           Case{"VOID", {"INV-4", "INV-3", "INV-2", "INV-1"}, {4, 4, 37'000, 9}},
           Case{"Selesai", {"INV-4", "INV-3", "INV-2", "INV-1"}, {4, 4, 37'000, 9}},
           Case{" void", {"INV-4", "INV-3", "INV-2", "INV-1"}, {4, 4, 37'000, 9}},
       }) {
    Json reply = page({{"status", c.status}});
    EXPECT_EQ(ids(reply), c.rows) << c.status;
    EXPECT_EQ(counts(reply), c.counts) << c.status;
  }
  // A missing status lists everything too.
  Json args = {{"page", 1}, {"limit", 10}, {"dateStart", "2025-03-01"}, {"dateEnd", "2025-03-31"}, {"sortDir", ""}};
  EXPECT_EQ(ids(run("db_get_penjualan_paginated", args)).size(), 4u);
}

TEST_F(RiwayatPenjualan, OnlyAscInAnyCaseSortsOldestFirst) {
  three_days();
  const Ids oldest = {"INV-1", "INV-2", "INV-3", "INV-4"};
  const Ids newest = {"INV-4", "INV-3", "INV-2", "INV-1"};
  for (const char* dir : {"asc", "ASC", "Asc"}) EXPECT_EQ(ids(page({{"sortDir", dir}})), oldest) << dir;
  // Spaces around "asc" are not trimmed, unlike those around dates, and unknown words fall back to
  // newest first instead of being refused.
  for (const char* dir : {"desc", "", " asc", "asc ", "naik"}) EXPECT_EQ(ids(page({{"sortDir", dir}})), newest) << dir;
}

TEST_F(RiwayatPenjualan, TheCashierFilterLimitsRowsCountsAndSummary) {
  three_days();
  Json own = page({{"idUser", 2}});
  EXPECT_EQ(ids(own), (Ids{"INV-4", "INV-2"}));
  EXPECT_EQ(counts(own), (std::vector<std::int64_t>{2, 2, 27'000, 7}));
  // The average is taken over the cashier's own sales: 27000 / 2 = 13500.
  EXPECT_EQ(summary("2025-03-01", "2025-03-31", 2).dump(),
            R"({"total_transaksi":2,"total_pendapatan":27000,"total_item":7,"rata_rata":13500})");
  EXPECT_EQ(ids(page({{"idUser", 9}})), Ids{});
  EXPECT_EQ(ids(page({{"idUser", nullptr}})).size(), 4u);
}

TEST_F(RiwayatPenjualan, PagesAtTheEdges) {
  // The single digit after "08:00:0" keeps the times valid and in id order only up to 9 sales.
  for (int i = 1; i <= 7; ++i) sale(fmt::format("INV-{}", i), fmt::format("2025-03-10 08:00:0{}", i), 1'000, 1);
  struct Case {
    std::int64_t page, limit;
    Ids rows;
  };
  // With this page number, a plain (page - 1) * limit does not fit in 64 bits; the expected answer
  // is still an empty page.
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  // With a limit of 3, page 3 starts at offset 6 and holds only INV-7, while page 4 starts at 9,
  // past the last row. Pages 0 and -2 read as page 1.
  for (const Case& c : {
           Case{1, 3, {"INV-1", "INV-2", "INV-3"}},
           Case{3, 3, {"INV-7"}},
           Case{4, 3, {}},
           Case{0, 3, {"INV-1", "INV-2", "INV-3"}},
           Case{-2, 3, {"INV-1", "INV-2", "INV-3"}},
           Case{kMax, 3, {}},
           Case{kMax, kMax, {}},
           Case{1, 0, {}},
           // A negative limit is no limit, from the page's offset on (a negative offset counts as 0).
           Case{1, -1, {"INV-1", "INV-2", "INV-3", "INV-4", "INV-5", "INV-6", "INV-7"}},
           Case{2, -1, {"INV-1", "INV-2", "INV-3", "INV-4", "INV-5", "INV-6", "INV-7"}},
       }) {
    Json reply = page({{"page", c.page}, {"limit", c.limit}, {"sortDir", "asc"}});
    EXPECT_EQ(ids(reply), c.rows) << c.page << "/" << c.limit;
    // The counts describe the whole range, not the page, so they stay at 7 even where no rows come
    // back.
    EXPECT_EQ(counts(reply), (std::vector<std::int64_t>{7, 7, 7'000, 7})) << c.page << "/" << c.limit;
  }
}

TEST_F(RiwayatPenjualan, DatesAreTrimmedAndCoverWholeDays) {
  // Each total is double the one before, so a sum shows which sales were included: 6000 can only
  // be INV-B and INV-C. INV-A and INV-D lie one second outside the range on either side.
  sale("INV-A", "2025-03-09 23:59:59", 1'000, 1);
  sale("INV-B", "2025-03-10 00:00:00", 2'000, 1);
  sale("INV-C", "2025-03-11 23:59:59", 4'000, 1);
  sale("INV-D", "2025-03-12 00:00:00", 8'000, 1);
  Json reply = page({{"dateStart", " 2025-03-10\t"}, {"dateEnd", "\n2025-03-11 "}, {"sortDir", "asc"}});
  EXPECT_EQ(ids(reply), (Ids{"INV-B", "INV-C"}));
  EXPECT_EQ(summary(" 2025-03-10", "2025-03-11 ")["total_pendapatan"], 6'000);
  // A range whose start lies after its end matches nothing.
  EXPECT_EQ(ids(page({{"dateStart", "2025-03-12"}, {"dateEnd", "2025-03-10"}})), Ids{});
  EXPECT_EQ(summary("2025-03-12", "2025-03-10")["total_transaksi"], 0);
}

TEST_F(RiwayatPenjualan, TheAverageDropsTheFractionAndVoidsNeverCount) {
  sale("INV-1", "2025-03-10 08:00:00", 3'000, 1);
  sale("INV-2", "2025-03-10 09:00:00", 3'000, 2);
  sale("INV-3", "2025-03-10 10:00:00", 4'000, 3);
  sale("INV-4", "2025-03-10 11:00:00", 50'000, 9, 1, "void");
  // 10000 / 3 is cut to 3333. Had the void sale counted, the average would be 60000 / 4 = 15000.
  EXPECT_EQ(summary("2025-03-10", "2025-03-10").dump(),
            R"({"total_transaksi":3,"total_pendapatan":10000,"total_item":6,"rata_rata":3333})");
}

TEST_F(RiwayatPenjualan, AValueThatDoesNotReadAsItsTypeFailsTheWholeList) {
  sale("INV-1", "2025-03-10 08:00:00", 3'000, 1);
  sale("INV-2", "2025-03-10 09:00:00", 3'000, 1);
  db_.exec("UPDATE penjualan SET diterima = NULL WHERE id_penjualan = 'INV-2'");
  // INV-1 still reads well and sorts first, yet the call is refused instead of returning a partial
  // list. The index counts from 0, so 5 is the sixth field of the row.
  EXPECT_EQ(
      refusal("db_get_penjualan_paginated",
              {{"page", 1}, {"limit", 10}, {"dateStart", "2025-03-10"}, {"dateEnd", "2025-03-10"}, {"sortDir", "asc"}}),
      "Invalid column type Null at index: 5, name: diterima");
  // Sets diterima to a readable value first, or the earlier error could come up again. 3000000000
  // fits a 64-bit SQLite integer but exceeds 2147483647, the largest signed 32-bit value.
  db_.exec("UPDATE penjualan SET diterima = 0, total_item = 3000000000 WHERE id_penjualan = 'INV-2'");
  EXPECT_EQ(
      refusal("db_get_penjualan_paginated",
              {{"page", 1}, {"limit", 10}, {"dateStart", "2025-03-10"}, {"dateEnd", "2025-03-10"}, {"sortDir", "asc"}}),
      "Integer 3000000000 out of range at index: 1, name: total_item");
}

}  // namespace
}  // namespace orven::db
