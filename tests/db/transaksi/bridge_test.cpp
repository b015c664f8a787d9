// The counter's commands as the page reaches them: through the dispatcher,
// with the bridge's acting-user tickets.

#include <gtest/gtest.h>

#include "app/command_table.h"
#include "app/dispatcher.h"
#include "db/kasir.h"
#include "db/transaksi/checkout_fixture.h"

namespace orven::db {
namespace {

using app::Call;
using app::Reply;
using test::kSaleAdmin;
using test::kSaleInactive;
using test::kSaleKasir;

// Calls the counter's commands by name through a Dispatcher and checks both the JSON replies and
// what the sales leave in the tables. A sale names its actor inside its data, while the ticket
// travels beside the arguments, and the tests choose the two separately to show which pairs are
// accepted. sale() builds the checkout arguments, call() adds the ticket and dispatches, and the
// base fixture supplies the users, the clock and the table readers.
constexpr const char* kTransaksiBridgeSessionInvalid = "Sesi login tidak valid. Silakan login ulang.";

class CheckoutOverBridge : public test::CheckoutTest {
 protected:
  CheckoutOverBridge()
      : tickets_(std::vector<std::uint8_t>(32, 7)), dispatcher_(app::command_table(), app_.context(), &tickets_) {
    teh_ = product("P-T", "Teh", 100, {{1, 1, 6'000, 10'000}});
    db_.exec("UPDATE data_produk SET id_kategori = 1");
    ani_ = member("Ani");
    budi_ = member("Budi", 100);
  }

  // The ticket is made for the user in as, whatever actor args may name, so a test can pair one
  // user's record with another's ticket. When as is left out, the call goes without a ticket.
  Reply call(const std::string& name, const Json& args, std::optional<std::int64_t> as = std::nullopt) {
    std::optional<std::string> ticket;
    if (as) ticket = app_.ticket(tickets_, *as);
    return dispatcher_.call(Call{name, args, ticket});
  }

  // The total is qty times 10,000 with nothing taken off. Entries in extra are written last, so
  // they replace a default of the same name.
  Json sale(std::int64_t actor, std::int64_t qty, std::int64_t bayar, Json extra = Json::object()) const {
    Json data = {{"actor_id", actor},
                 {"total_harga", qty * 10'000},
                 {"diskon", 0},
                 {"bayar", bayar},
                 {"diterima", bayar},
                 {"items", Json::array({{{"id_produk", teh_},
                                         {"id_satuan", 1},
                                         {"harga_jual", 10'000},
                                         {"jumlah", qty},
                                         {"subtotal", qty * 10'000}}})}};
    for (auto& [k, v] : extra.items()) data[k] = v;
    return {{"data", data}};
  }

  // Must stay above dispatcher_, which is built with its address: members are constructed in this
  // order and destroyed in reverse.
  app::ActorTickets tickets_;
  app::Dispatcher dispatcher_;
  std::int64_t teh_ = 0, ani_ = 0, budi_ = 0;
};

TEST_F(CheckoutOverBridge, ASignedInKasirPostsCashCreditAndPointSales) {
  Reply cash = call("db_checkout", sale(kSaleKasir, 2, 50'000), kSaleKasir);
  ASSERT_TRUE(cash.ok) << cash.body;
  EXPECT_EQ(cash.body.dump(), R"({"id_penjualan":"INV-20250310-0001","point_didapat":0,"warnings":[]})");

  Reply credit = call(
      "db_checkout", sale(kSaleKasir, 2, 5'000, {{"id_member", ani_}, {"kredit", true}, {"jatuh_tempo", "2025-04-10"}}),
      kSaleKasir);
  ASSERT_TRUE(credit.ok) << credit.body;
  EXPECT_EQ(credit.body.dump(), R"({"id_penjualan":"INV-20250310-0002","point_didapat":2,"warnings":[]})");

  Json points =
      sale(kSaleKasir, 10, 98'000, {{"id_member", budi_}, {"point_digunakan", 20}, {"potongan_point", 2'000}});
  // Ten pieces at 10,000 less the 2,000 point discount. sale() does not subtract potongan_point
  // and would send 100,000.
  points["data"]["total_harga"] = 98'000;
  Reply redeemed = call("db_checkout", points, kSaleKasir);
  ASSERT_TRUE(redeemed.ok) << redeemed.body;
  EXPECT_EQ(redeemed.body.dump(), R"({"id_penjualan":"INV-20250310-0003","point_didapat":10,"warnings":[]})");

  EXPECT_EQ(rows("SELECT id_penjualan, id_member IS NOT NULL, total_harga, bayar, kredit, jatuh_tempo, id_user, "
                 "point_digunakan, point_didapat FROM penjualan ORDER BY id_penjualan"),
            (std::vector<std::string>{"INV-20250310-0001|0|20000|50000|0|NULL|2|0|0",
                                      "INV-20250310-0002|1|20000|5000|1|2025-04-10|2|0|2",
                                      "INV-20250310-0003|1|98000|98000|0|NULL|2|20|10"}));
  // 100 opened, less the 2, 2 and 10 sold above.
  EXPECT_EQ(stock(teh_), 86);

  // Paid one short of the 10,000 total and without kredit. The credit sale above passed with 5,000
  // paid of 20,000.
  Reply short_paid = call("db_checkout", sale(kSaleKasir, 1, 9'999), kSaleKasir);
  EXPECT_FALSE(short_paid.ok);
  EXPECT_EQ(short_paid.body, "Pembayaran kurang dari total");
}

TEST_F(CheckoutOverBridge, TheCashierInsideTheRecordIsProvenAgainstTheTicket) {
  auto before = snapshot();
  struct Case {
    std::string name;
    std::int64_t actor_id;
    std::optional<std::int64_t> ticket;
    std::string message;
  };
  // Agreement between record and ticket is not enough: the inactive user's pair matches and is
  // still refused. In the last case an active user's ticket comes with a record that names actor
  // 0, and the answer is worded differently, so that text cannot be replaced by the shared
  // constant.
  for (const Case& c :
       {Case{"another user's ticket", kSaleKasir, kSaleAdmin, kTransaksiBridgeSessionInvalid},
        Case{"no ticket", kSaleKasir, std::nullopt, kTransaksiBridgeSessionInvalid},
        Case{"signed out entirely", 0, std::nullopt, kTransaksiBridgeSessionInvalid},
        Case{"an inactive user's own ticket", kSaleInactive, kSaleInactive, kTransaksiBridgeSessionInvalid},
        Case{"nobody named by a signed-in page", 0, kSaleKasir, "Sesi login tidak valid — silakan login ulang"}}) {
    SCOPED_TRACE(c.name);
    Reply r = call("db_checkout", sale(c.actor_id, 1, 10'000), c.ticket);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.body, c.message);
  }
  EXPECT_EQ(snapshot(), before);
}

TEST_F(CheckoutOverBridge, TheCounterReadsNeedASignedInUser) {
  const std::vector<std::pair<std::string, Json>> reads = {
      {"db_search_member", {{"search", "an"}}},       {"db_get_member_by_code", {{"kode", "MBR-Ani"}}},
      {"db_query_products", {{"search", "te"}}},      {"db_find_product_by_barcode", {{"barcode", "P-T"}}},
      {"db_get_product_units", {{"idProduk", teh_}}}, {"db_query_cek_harga", {{"search", "te"}}},
      {"db_get_pending_list", Json::object()},        {"db_get_today_stats", Json::object()},
      {"db_get_top_products", {{"limit", 5}}},
  };
  // Each read is made twice with the same arguments, first without a ticket and then with the
  // Kasir's, so the refusal can only come from the missing ticket.
  for (const auto& [name, args] : reads) {
    SCOPED_TRACE(name);
    Reply out = call(name, args);
    EXPECT_FALSE(out.ok);
    EXPECT_EQ(out.body, kTransaksiBridgeSessionInvalid);
    Reply in = call(name, args, kSaleKasir);
    EXPECT_TRUE(in.ok) << in.body;
  }
  EXPECT_EQ(call("db_get_member_by_code", {{"kode", "MBR-Ani"}}, kSaleKasir).body["nama"], "Ani");
  EXPECT_EQ(call("db_find_product_by_barcode", {{"barcode", "P-T"}}, kSaleKasir).body["harga_beli"], 6'000);
}

}  // namespace
}  // namespace orven::db
