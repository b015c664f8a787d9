// A day's kept totals stay inside the money bound: each sale line is bounded,
// their sum over a day is not, so the posting whose line would carry a kept
// day total past 2^53 − 1 is refused with nothing written, under either cost
// method, through the dispatcher as the page reaches it.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "app/command_table.h"
#include "app/dispatcher.h"
#include "db/derived/sales_by_day.h"
#include "db/store/money.h"
#include "db/transaksi/checkout_fixture.h"
#include "test_support/day_totals_check.h"
#include "test_support/sale_args.h"

namespace orven::db {
namespace {

using app::Call;
using app::Reply;
using test::kSaleAdmin;
using test::kSaleKasir;

// 400,000 PCS at the largest buying price a unit takes: a line's cost is
// 3,999,999,999,600,000, two fit in a day and the third passes the bound.
constexpr std::int64_t kHargaBeli = 9'999'999'999;
constexpr std::int64_t kQty = 400'000;

class DayTotalsBound : public test::CheckoutTest, public ::testing::WithParamInterface<const char*> {
 protected:
  DayTotalsBound()
      : tickets_(std::vector<std::uint8_t>(32, 7)), dispatcher_(app::command_table(), app_.context(), &tickets_) {
    gula_ = product("P-G", "Gula", 4 * kQty, {{1, 1, kHargaBeli, 1}});
    db_.exec("UPDATE data_produk SET id_kategori = 1");
  }

  Reply call(const std::string& name, const Json& args, std::int64_t as) {
    return dispatcher_.call(Call{name, args, app_.ticket(tickets_, as)});
  }

  // A cash sale of `lines` lines of kQty PCS each, sold at 1 rupiah a PCS.
  Json sale(int lines = 1) const { return test::cash_sale_args(kSaleKasir, gula_, 1, kQty, lines); }

  // A sale an earlier build wrote straight into the records, `shift` from
  // the database's present time (an SQLite modifier), of one item.
  void earlier_sale(const std::string& id, const std::string& shift, std::int64_t total_harga) {
    db_.query(
           "INSERT INTO penjualan (id_penjualan, total_item, total_harga, status, created_at) "
           "VALUES (?1, 1, ?2, 'selesai', datetime('now','localtime',?3))")
        .bind_all(id, total_harga, shift)
        .run();
  }

  Json report(std::string_view command, Json filter_extra = Json::object()) {
    // Sales are stamped with the database's own clock.
    std::string day = *db_.query("SELECT substr(MIN(created_at),1,10) FROM penjualan").first_text();
    Json filter = {{"date_start", day}, {"date_end", day}};
    for (auto& [k, v] : filter_extra.items()) filter[k] = v;
    Json args = {{"actorId", kSaleAdmin}, {"filter", filter}};
    if (command == "db_laporan_laba_kotor") {
      args["groupBy"] = "hari";
      args["bandingkan"] = false;
    } else if (command == "db_laporan_laba_rugi") {
      args["sertakanKerugianStok"] = false;
      args["bandingkan"] = false;
    } else {
      args["groupBy"] = "hari";
      args["page"] = 1;
      args["limit"] = 20;
    }
    Reply r = call(std::string(command), args, kSaleAdmin);
    EXPECT_TRUE(r.ok) << command << ": " << r.body.dump();
    return r.body;
  }

  // The cost of goods every report gives, unfiltered (kept day totals) and by
  // cashier (the records), which must agree.
  std::vector<std::int64_t> costs() {
    std::vector<std::int64_t> out;
    for (const char* command : {"db_laporan_penjualan", "db_laporan_laba_kotor"}) {
      out.push_back(report(command)["ringkasan"]["hpp"].get<std::int64_t>());
      out.push_back(report(command, {{"id_user", kSaleKasir}})["ringkasan"]["hpp"].get<std::int64_t>());
    }
    Json pl = report("db_laporan_laba_rugi");
    EXPECT_TRUE(pl.is_object()) << pl.dump();
    Reply dashboard =
        call("get_dashboard", {{"userId", kSaleAdmin}, {"userName", "Admin"}, {"month", "2025-03"}}, kSaleAdmin);
    EXPECT_TRUE(dashboard.ok) << dashboard.body.dump();
    return out;
  }

  app::ActorTickets tickets_;
  app::Dispatcher dispatcher_;
  std::int64_t gula_ = 0;
};

INSTANTIATE_TEST_SUITE_P(EitherCostMethod, DayTotalsBound, ::testing::Values("fifo", "snapshot"));

TEST_P(DayTotalsBound, TheSaleThatWouldCarryTheDayPastTheBoundIsRefusedWithNothingWritten) {
  ASSERT_TRUE(call("db_set_metode_hpp", {{"actorId", kSaleAdmin}, {"metode", GetParam()}}, kSaleAdmin).ok);
  Reply first = call("db_checkout", sale(), kSaleKasir);
  ASSERT_TRUE(first.ok) << first.body.dump();
  Reply second = call("db_checkout", sale(), kSaleKasir);
  ASSERT_TRUE(second.ok) << second.body.dump();

  auto before = snapshot();
  std::vector<std::string> kept_before = test::day_totals_rows(db_);
  Reply third = call("db_checkout", sale(), kSaleKasir);
  EXPECT_FALSE(third.ok);
  EXPECT_EQ(third.body, "Item #1: total harian melewati batas");
  EXPECT_EQ(snapshot(), before);
  EXPECT_EQ(test::day_totals_rows(db_), kept_before);

  // A line that fits goes through; the line after it is the one named.
  Reply two_lines = call("db_checkout", sale(2), kSaleKasir);
  EXPECT_EQ(two_lines.body, "Item #1: total harian melewati batas");

  constexpr std::int64_t kTwoLines = 2 * kQty * kHargaBeli;
  EXPECT_EQ(costs(), (std::vector<std::int64_t>{kTwoLines, kTwoLines, kTwoLines, kTwoLines}));
  test::DayTotalsPair pair = test::day_totals_against_recount(db_);
  EXPECT_EQ(pair.kept, pair.recounted);

  // A void makes room again; the totals still equal a recount.
  Reply voided = call("db_void_penjualan",
                      {{"actorId", kSaleAdmin}, {"idPenjualan", first.body["id_penjualan"]}, {"alasan", "Salah input"}},
                      kSaleAdmin);
  ASSERT_TRUE(voided.ok) << voided.body.dump();
  Reply again = call("db_checkout", sale(), kSaleKasir);
  ASSERT_TRUE(again.ok) << again.body.dump();
  EXPECT_EQ(costs(), (std::vector<std::int64_t>{kTwoLines, kTwoLines, kTwoLines, kTwoLines}));
  pair = test::day_totals_against_recount(db_);
  EXPECT_EQ(pair.kept, pair.recounted);
}

// A void lowers every sales figure of its day and is never refused by the
// day bound. Three sales of 4 × 10^15 each, each voided: the third void
// carries the day's voided total past the bound, goes through, and holds the
// day, whose reports then read the records and whose next sale and void go
// through too.
TEST_P(DayTotalsBound, AVoidIsNeverRefusedAndHoldsTheDayWhoseVoidedTotalPassesTheBound) {
  ASSERT_TRUE(call("db_set_metode_hpp", {{"actorId", kSaleAdmin}, {"metode", GetParam()}}, kSaleAdmin).ok);
  constexpr std::int64_t kHarga = 4'000'000'000'000'000;
  std::int64_t emas = product("P-E", "Emas", 10, {{1, 1, 1, 1}});
  auto sell_and_void = [&] {
    Reply sold = call("db_checkout", test::cash_sale_args(kSaleKasir, emas, kHarga, 1), kSaleKasir);
    EXPECT_TRUE(sold.ok) << sold.body.dump();
    Reply voided = call(
        "db_void_penjualan",
        {{"actorId", kSaleAdmin}, {"idPenjualan", sold.body["id_penjualan"]}, {"alasan", "Salah input"}}, kSaleAdmin);
    EXPECT_TRUE(voided.ok) << voided.body.dump();
  };
  sell_and_void();
  sell_and_void();
  std::string day = *db_.query("SELECT substr(MIN(created_at),1,10) FROM penjualan").first_text();
  EXPECT_FALSE(sales_by_day_held_between(db_, day, day));
  sell_and_void();
  EXPECT_TRUE(sales_by_day_held_between(db_, day, day));
  EXPECT_FALSE(sales_by_day_held(db_));
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM penjualan WHERE status = 'void'"), 3);

  // The held day's bound is off: its next sale and void go through.
  sell_and_void();
  Json summary = report("db_laporan_penjualan")["ringkasan"];
  EXPECT_EQ(summary["void_jumlah"], 4) << summary.dump();
  EXPECT_EQ(summary["void_total"], 4 * kHarga) << summary.dump();
  EXPECT_EQ(summary["penjualan_kotor"], 0) << summary.dump();
}

// A held day is held alone: the bound stays on for every other day. A day an
// earlier build carried past the bound (a sale it wrote) is held by the next
// recount; today's third sale that would carry today past the bound is still
// refused, until today's own records pass it too and today is held as well.
TEST_F(DayTotalsBound, AHeldDayLeavesTheBoundOnForEveryOtherDay) {
  ASSERT_TRUE(call("db_checkout", sale(), kSaleKasir).ok);
  ASSERT_TRUE(call("db_checkout", sale(), kSaleKasir).ok);
  std::string today = *db_.query("SELECT date('now','localtime')").first_text();
  std::string yesterday = *db_.query("SELECT date('now','localtime','-1 day')").first_text();
  earlier_sale("INV-LAMA-1", "-1 day", kMaxRupiah + 1);
  refill_sales_by_day(db_);  // as the next start recounts
  EXPECT_TRUE(sales_by_day_held_between(db_, yesterday, yesterday));
  EXPECT_FALSE(sales_by_day_held_between(db_, today, today));
  EXPECT_TRUE(sales_by_day_held_between(db_, yesterday, today));

  auto before = snapshot();
  Reply third = call("db_checkout", sale(), kSaleKasir);
  EXPECT_EQ(third.body, "Item #1: total harian melewati batas");
  EXPECT_EQ(snapshot(), before);

  earlier_sale("INV-LAMA-2", "+0 seconds", kMaxRupiah);
  refill_sales_by_day(db_);
  EXPECT_TRUE(sales_by_day_held_between(db_, today, today));
  Reply held = call("db_checkout", sale(), kSaleKasir);
  EXPECT_TRUE(held.ok) << held.body.dump();
}

// Today's figures at the counter sum the day's records as the reports do:
// records an earlier build let past 2^63 (a held day) answer the saturated
// figure, not the engine's "integer overflow".
TEST_F(DayTotalsBound, TodaysFiguresSaturateWhereTheRecordsPassSixtyFourBits) {
  ASSERT_TRUE(call("db_checkout", sale(), kSaleKasir).ok);
  Reply small = call("db_get_today_stats", Json::object(), kSaleKasir);
  EXPECT_EQ(small.body.dump(), fmt::format(R"({{"count":1,"revenue":{},"items":1}})", kQty));
  earlier_sale("INV-LAMA-1", "+0 seconds", 5'000'000'000'000'000'000);
  earlier_sale("INV-LAMA-2", "+0 seconds", 5'000'000'000'000'000'000);
  refill_sales_by_day(db_);
  Reply past = call("db_get_today_stats", Json::object(), kSaleKasir);
  ASSERT_TRUE(past.ok) << past.body.dump();
  EXPECT_EQ(past.body.dump(), R"({"count":3,"revenue":9223372036854775807,"items":3})");
}

// The FIFO rebuild costs every sale line anew. Where the new costs would keep
// a day past the bound (a buying price an earlier build let through), the
// rebuild still goes through: the day totals stay held, the reports read the
// records, and the next start leaves them held rather than keeping the sum.
TEST_F(DayTotalsBound, ARebuildThatWouldCarryADayPastTheBoundLeavesTheTotalsHeld) {
  ASSERT_TRUE(call("db_set_metode_hpp", {{"actorId", kSaleAdmin}, {"metode", "fifo"}}, kSaleAdmin).ok);
  ASSERT_TRUE(call("db_checkout", sale(), kSaleKasir).ok);
  ASSERT_TRUE(call("db_checkout", sale(), kSaleKasir).ok);
  db_.query("UPDATE data_produk_satuan SET harga_beli = ?1").bind_all(2 * kHargaBeli).run();

  Reply rebuilt = call("db_fifo_bangun_ulang", {{"actorId", kSaleAdmin}}, kSaleAdmin);
  ASSERT_TRUE(rebuilt.ok) << rebuilt.body.dump();
  std::string day = *db_.query("SELECT substr(MIN(created_at),1,10) FROM penjualan").first_text();
  EXPECT_TRUE(sales_by_day_held_between(db_, day, day));
  EXPECT_FALSE(sales_by_day_held(db_));
  constexpr std::int64_t kRecosted = 2 * kQty * 2 * kHargaBeli;  // past kMaxRupiah, within 64 bits
  EXPECT_EQ(costs(), (std::vector<std::int64_t>{kRecosted, kRecosted, kRecosted, kRecosted}));

  refill_sales_by_day(db_);  // as the next start recounts a held day
  EXPECT_TRUE(sales_by_day_held_between(db_, day, day));
  EXPECT_EQ(costs(), (std::vector<std::int64_t>{kRecosted, kRecosted, kRecosted, kRecosted}));
}

}  // namespace
}  // namespace orven::db
