// A day's kept totals stay inside the money bound: each sale line is bounded,
// their sum over a day is not, so the posting whose line would carry a kept
// day total past 2^53 − 1 is refused with nothing written, under either cost
// method, through the dispatcher as the page reaches it.

#include <gtest/gtest.h>

#include "app/command_table.h"
#include "app/dispatcher.h"
#include "db/derived/sales_by_day.h"
#include "db/store/money.h"
#include "db/transaksi/checkout_fixture.h"
#include "support/day_totals_check.h"
#include "support/sale_args.h"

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

// The voided sales of a day are a kept total too: the void that would carry
// it past the bound is refused, and the sale stays as it was.
TEST_P(DayTotalsBound, TheVoidThatWouldCarryTheDaysVoidTotalPastTheBoundIsRefused) {
  ASSERT_TRUE(call("db_set_metode_hpp", {{"actorId", kSaleAdmin}, {"metode", GetParam()}}, kSaleAdmin).ok);
  Reply sold = call("db_checkout", sale(), kSaleKasir);
  ASSERT_TRUE(sold.ok) << sold.body.dump();
  // The day's earlier voids, as the totals keep them.
  db_.query("UPDATE penjualan_harian SET void_jumlah = 1, void_total = ?1").bind_all(kMaxRupiah - kQty + 1).run();
  auto before = snapshot();
  Reply voided = call("db_void_penjualan",
                      {{"actorId", kSaleAdmin}, {"idPenjualan", sold.body["id_penjualan"]}, {"alasan", "Salah input"}},
                      kSaleAdmin);
  EXPECT_EQ(voided.body, "Total harian melewati batas");
  EXPECT_EQ(snapshot(), before);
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
  EXPECT_TRUE(sales_by_day_held(db_));
  constexpr std::int64_t kRecosted = 2 * kQty * 2 * kHargaBeli;  // past kMaxRupiah, within 64 bits
  EXPECT_EQ(costs(), (std::vector<std::int64_t>{kRecosted, kRecosted, kRecosted, kRecosted}));

  refill_sales_by_day(db_);  // as the next start recounts a held day
  EXPECT_TRUE(sales_by_day_held(db_));
  EXPECT_EQ(costs(), (std::vector<std::int64_t>{kRecosted, kRecosted, kRecosted, kRecosted}));
}

}  // namespace
}  // namespace orven::db
