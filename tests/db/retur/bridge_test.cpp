// Changing a finished sale as the page reaches it: through the dispatcher,
// with the bridge's acting-user tickets.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cmath>

#include "app/command_table.h"
#include "app/dispatcher.h"
#include "base/json_body.h"
#include "db/retur/retur_fixture.h"

namespace orven::db {
namespace {

using app::Call;
using app::Reply;
using test::kSaleAdmin;
using test::kSaleKasir;

constexpr const char* kReturBridgeSessionInvalid = "Sesi login tidak valid. Silakan login ulang.";
constexpr const char* kReturBridgeAdminOnly = "Aksi ini hanya untuk Admin";

class SaleChangeOverBridge : public test::SaleChangeTest {
 protected:
  // Apel starts with 60 pieces and sells in unit 1 or in unit 2, a pack of 12 at 15,000. The sale
  // of 3 packs comes to 45,000 and takes 36 pieces, so the tests begin with a stock of 24.
  SaleChangeOverBridge()
      : tickets_(std::vector<std::uint8_t>(32, 7)), dispatcher_(app::command_table(), app_.context(), &tickets_) {
    apel_ = product("P-A", "Apel", 60, {{1, 1, 1'000, 1'500}, {2, 12, 12'000, 15'000}});
    sale_ = posted(sale({line(apel_, 2, 15'000, 3)}));
  }

  // The signed-in user is passed apart from the ids inside args, so a test can make the two
  // disagree. With no user the call carries no ticket at all, as from a signed-out page.
  Reply call(const std::string& name, const Json& args, std::optional<std::int64_t> as) {
    std::optional<std::string> ticket;
    if (as) ticket = app_.ticket(tickets_, *as);
    return dispatcher_.call(Call{name, args, ticket});
  }

  // The acting user sits inside the record as actor_id here and in edit_args, while the other
  // commands take a top-level actorId. The quantity is in packs, so 1 means 12 pieces.
  Json retur_args(std::int64_t actor, std::int64_t jumlah) const {
    return {{"data",
             {{"id_penjualan", sale_},
              {"actor_id", actor},
              {"alasan", "Rusak"},
              {"items", Json::array({{{"id_produk", apel_}, {"id_satuan", 2}, {"jumlah", jumlah}}})}}}};
  }

  // Describes the whole sale after the edit, not the difference: packs replaces the 3 already
  // sold. The amounts follow from it, so 2 packs give a total, a payment and a subtotal of 30,000.
  // The received amount is sent as a real number, the others as integers.
  Json edit_args(std::int64_t actor, std::int64_t packs) const {
    return {{"data",
             {{"id_penjualan", sale_},
              {"actor_id", actor},
              {"total_harga", packs * 15'000},
              {"diskon", 0},
              {"bayar", packs * 15'000},
              {"diterima", packs * 15'000.0},
              {"items", Json::array({{{"id_produk", apel_},
                                      {"id_satuan", 2},
                                      {"harga_jual", 15'000},
                                      {"jumlah", packs},
                                      {"subtotal", packs * 15'000}}})}}}};
  }

  // The dispatcher holds a pointer to the tickets, so they are declared first and destroyed last.
  app::ActorTickets tickets_;
  app::Dispatcher dispatcher_;
  std::int64_t apel_ = 0;
  std::string sale_;
};

// The steps build on each other and their order matters: the return must exist before the edit can
// be held back by it, and must be cancelled before the edit can pass. Stock goes from 24 to 36,
// back to 24, to 36 and finally to 60.
TEST_F(SaleChangeOverBridge, AnAdminReturnsCancelsEditsAndVoids) {
  Reply candidates = call("db_get_kandidat_retur", {{"actorId", kSaleAdmin}, {"idPenjualan", sale_}}, kSaleAdmin);
  ASSERT_TRUE(candidates.ok) << candidates.body;
  EXPECT_EQ(candidates.body["baris"][0]["sisa"], 3);

  Reply returned = call("db_create_retur", retur_args(kSaleAdmin, 1), kSaleAdmin);
  ASSERT_TRUE(returned.ok) << returned.body;
  // Comparing the dumped text also fixes the order of the keys and the amount being an integer,
  // 15000 and not 15000.0.
  EXPECT_EQ(returned.body.dump(), R"({"id_retur":1,"no_retur":"RTR-20250310-0001","total_refund":15000})");
  EXPECT_EQ(stock(apel_), 36);

  // One of the 3 packs is already returned, so 2 are left and asking for 3 is refused. The return
  // made above has to count for this text to come out.
  Reply over = call("db_create_retur", retur_args(kSaleAdmin, 3), kSaleAdmin);
  EXPECT_FALSE(over.ok);
  EXPECT_EQ(over.body, "Apel: jumlah retur 3 melebihi sisa yang bisa diretur (2 dari 3 terjual)");

  // The edit is refused while a return on the sale is active. The same arguments are sent again
  // once it is cancelled, and then pass.
  Reply held = call("db_update_penjualan", edit_args(kSaleAdmin, 2), kSaleAdmin);
  EXPECT_FALSE(held.ok);
  EXPECT_EQ(held.body, std::string(kReturAktif));

  Reply cancelled = call("db_batal_retur", {{"actorId", kSaleAdmin}, {"idRetur", 1}, {"alasan", "Salah"}}, kSaleAdmin);
  ASSERT_TRUE(cancelled.ok) << cancelled.body;
  EXPECT_EQ(cancelled.body, Json::array());
  // Cancelling takes the 12 returned pieces out of stock again, 36 - 12 = 24.
  EXPECT_EQ(stock(apel_), 24);

  Reply edited = call("db_update_penjualan", edit_args(kSaleAdmin, 2), kSaleAdmin);
  ASSERT_TRUE(edited.ok) << edited.body;
  EXPECT_EQ(edited.body.dump(), R"({"point_didapat":0,"warnings":[]})");
  // The edit leaves 2 packs sold in place of 3, so 60 - 24 = 36 pieces remain.
  EXPECT_EQ(stock(apel_), 36);

  Reply voided =
      call("db_void_penjualan", {{"actorId", kSaleAdmin}, {"idPenjualan", sale_}, {"alasan", "Batal"}}, kSaleAdmin);
  ASSERT_TRUE(voided.ok) << voided.body;
  EXPECT_TRUE(voided.body.is_null());
  // Voiding gives back the 24 pieces of the edited sale, not the 36 first sold, which brings the
  // stock to its opening 60.
  EXPECT_EQ(stock(apel_), 60);
  expect_books_balance();
}

// A sale brought in whose line's subtotal carries a discount, loaded for its
// edit and sent back as loaded, keeps that subtotal and its total.
TEST_F(SaleChangeOverBridge, ASaleLoadedForItsEditSavesBackUnchangedWithItsLinesDiscount) {
  // Lowers the line's subtotal from 45,000 to 44,000, so it no longer equals price times quantity.
  db_.exec("UPDATE penjualan_detail SET diskon = 1000, subtotal = subtotal - 1000");
  // SQL reads the old row on the right side of each assignment, so bayar also becomes 45,000 -
  // 1,000 = 44,000 and the discount is not taken off twice.
  db_.exec("UPDATE penjualan SET total_harga = total_harga - 1000, bayar = total_harga - 1000");
  Reply loaded = call("db_get_penjualan_detail_full", {{"idPenjualan", sale_}}, kSaleAdmin);
  ASSERT_TRUE(loaded.ok) << loaded.body;
  // The page's mapping of its cart: figures as whole rupiah.
  auto whole = [](const Json& figure) { return std::llround(figure.get<double>()); };
  Json items = Json::array();
  for (const Json& item : loaded.body["items"]) {
    items.push_back({{"id_produk", item["id_produk"]},
                     {"id_satuan", item["id_satuan"]},
                     {"harga_jual", whole(item["harga_jual"])},
                     {"jumlah", whole(item["jumlah"])},
                     {"subtotal", whole(item["subtotal"])},
                     {"is_bonus", false}});
  }
  Reply edited = call("db_update_penjualan",
                      {{"data",
                        {{"id_penjualan", sale_},
                         {"actor_id", kSaleAdmin},
                         {"total_harga", 44'000},
                         {"diskon", 0},
                         {"bayar", 44'000},
                         {"diterima", 44'000},
                         {"items", items}}}},
                      kSaleAdmin);
  ASSERT_TRUE(edited.ok) << edited.body;
  // Price and quantity still multiply to 45,000, so a subtotal of 44,000 shows that the sent
  // figure was kept and not worked out again.
  EXPECT_EQ(rows("SELECT harga_jual, jumlah, subtotal FROM penjualan_detail"),
            std::vector<std::string>{"15000|3|44000"});
  EXPECT_EQ(rows("SELECT total_harga FROM penjualan"), std::vector<std::string>{"44000"});
  expect_books_balance();
}

// A Kasir signed in as herself reaches each command and gets the Admin text;
// an Admin's id inside a Kasir's record is refused before anything runs.
TEST_F(SaleChangeOverBridge, AKasirIsRefusedAndAnAdminsIdInsideHerRecordIsNotBelieved) {
  auto before = state();
  // Here the ticket and the record name the same Kasir, so the identity matches and the role alone
  // refuses her. No return 1 exists in this test, yet the answer is still the Admin text, so the
  // role is checked before the return is looked up.
  const std::vector<std::pair<std::string, Json>> own = {
      {"db_get_kandidat_retur", {{"actorId", kSaleKasir}, {"idPenjualan", sale_}}},
      {"db_create_retur", retur_args(kSaleKasir, 1)},
      {"db_batal_retur", {{"actorId", kSaleKasir}, {"idRetur", 1}, {"alasan", "x"}}},
      {"db_update_penjualan", edit_args(kSaleKasir, 2)},
      {"db_void_penjualan", {{"actorId", kSaleKasir}, {"idPenjualan", sale_}, {"alasan", "x"}}},
  };
  for (const auto& [name, args] : own) {
    SCOPED_TRACE(name);
    Reply r = call(name, args, kSaleKasir);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.body, kReturBridgeAdminOnly);
  }
  // The ticket is the Kasir's but the record names the Admin. The mismatch gives the session text,
  // not the Admin one, and the same record without a ticket fails as well.
  for (const auto& [name, args] : std::vector<std::pair<std::string, Json>>{
           {"db_create_retur", retur_args(kSaleAdmin, 1)}, {"db_update_penjualan", edit_args(kSaleAdmin, 2)}}) {
    SCOPED_TRACE(name);
    Reply r = call(name, args, kSaleKasir);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.body, kReturBridgeSessionInvalid);
    EXPECT_FALSE(call(name, args, std::nullopt).ok);
  }
  // One comparison at the end covers the refusals above: had any of them written to what state()
  // reads, it would differ from the copy taken at the start.
  EXPECT_EQ(state(), before);
}

// The history reads take no acting user but need a signed-in caller; the
// return reads are the Admin's.
TEST_F(SaleChangeOverBridge, HistoryReadsNeedASignInAndReturnReadsAnAdmin) {
  // None of these arguments names an acting user, so the ticket is the sole sign of who is
  // calling. The idUser in the summary is a filter.
  const std::vector<std::pair<std::string, Json>> history = {
      {"db_get_penjualan_paginated",
       {{"page", 1}, {"limit", 10}, {"dateStart", "1970-01-01"}, {"dateEnd", "9999-12-31"}, {"sortDir", "desc"}}},
      {"db_get_penjualan_summary", {{"dateStart", "1970-01-01"}, {"dateEnd", "9999-12-31"}, {"idUser", kSaleKasir}}},
      {"db_get_penjualan_detail_by_id", {{"idPenjualan", sale_}}},
      {"db_get_penjualan_details", {{"idPenjualan", sale_}}},
      {"db_get_penjualan_detail_full", {{"idPenjualan", sale_}}},
  };
  for (const auto& [name, args] : history) {
    SCOPED_TRACE(name);
    Reply signed_out = call(name, args, std::nullopt);
    EXPECT_FALSE(signed_out.ok);
    EXPECT_EQ(signed_out.body, kReturBridgeSessionInvalid);
    Reply kasir = call(name, args, kSaleKasir);
    EXPECT_TRUE(kasir.ok) << kasir.body;
  }
  // Index 1 is the summary entry, so its place in the list matters. The one sale of 3 packs gives
  // 3 x 15,000 = 45,000.
  EXPECT_EQ(call("db_get_penjualan_summary", history[1].second, kSaleKasir).body["total_pendapatan"], 45'000);

  const Json list = {
      {"actorId", kSaleKasir}, {"dateStart", "1970-01-01"}, {"dateEnd", "9999-12-31"}, {"page", 1}, {"limit", 20}};
  EXPECT_EQ(call("db_get_retur_paginated", list, kSaleKasir).body, kReturBridgeAdminOnly);
  EXPECT_EQ(call("db_get_retur_detail", {{"actorId", kSaleKasir}, {"idRetur", 1}}, kSaleKasir).body,
            kReturBridgeAdminOnly);
  // The same list with the Admin's id is sent under both tickets: the Kasir's gives the session
  // text, the Admin's gives the page. It is empty because this test makes no return.
  Json as_admin = list;
  as_admin["actorId"] = kSaleAdmin;
  EXPECT_EQ(call("db_get_retur_paginated", as_admin, kSaleKasir).body, kReturBridgeSessionInvalid);
  Reply page = call("db_get_retur_paginated", as_admin, kSaleAdmin);
  ASSERT_TRUE(page.ok) << page.body;
  EXPECT_EQ(page.body.dump(), R"({"data":[],"total":0,"total_refund":0})");
}

// Runs a command on a body as the bridge reads it, repeated keys included.
Result<Json> run_body(const test::AppFixture& app, const std::string& name, const std::string& body) {
  for (const CommandRow& row : app::command_table()) {
    if (row.name != name) continue;
    app::ParsedBody parsed = app::parse_json_body(body);
    try {
      return row.handler(Args(name, std::move(parsed.value), std::move(parsed.repeated)), app.context());
    } catch (const std::exception& e) {
      return fail(e.what());
    }
  }
  return fail("no command");
}

// A record that repeats, lacks or mistypes a field fails before any work; the
// edit's lines are read as the checkout reads them.
TEST_F(SaleChangeOverBridge, AMalformedRecordFailsBeforeAnyWork) {
  auto before = state();
  // Doubled braces are fmt's way to write a literal one. The fields text stands before "items", so
  // it must be empty or end with a comma; the item text follows a comma, so it must not be empty
  // or start with one.
  auto retur_body = [&](const std::string& fields, const std::string& item) {
    return fmt::format(
        R"({{"data": {{"id_penjualan": "{}", "actor_id": 1, {} "items": [{{"id_produk": {}, "id_satuan": 2, {}}}]}}}})",
        sale_, fields, apel_, item);
  };
  // A complete edit to 1 pack, apart from the received amount, which the fields text has to bring.
  // The item text follows the subtotal directly, so it starts with its own comma; a "jumlah" given
  // there repeats the one already in the line.
  auto edit_body = [&](const std::string& fields, const std::string& item) {
    return fmt::format(
        R"({{"data": {{"id_penjualan": "{}", "actor_id": 1, "total_harga": 15000, "diskon": 0, "bayar": 15000, {}
            "items": [{{"id_produk": {}, "id_satuan": 2, "harga_jual": 15000, "jumlah": 1, "subtotal": 15000 {}}}]}}}})",
        sale_, fields, apel_, item);
  };
  const std::string retur = "invalid args `data` for command `db_create_retur`";
  const std::string edit = "invalid args `data` for command `db_update_penjualan`";
  struct Case {
    std::string name, body, message;
  };
  // A repeated key is expected to be named in the message, whether it is in the record or in one
  // of its items. For a missing or mistyped field just the command's opening words are given, and
  // the rest of the message is left free.
  const std::vector<Case> cases = {
      {"db_create_retur", retur_body(R"("alasan": "a", "alasan": "b",)", R"("jumlah": 1)"),
       retur + ": duplicate field `alasan`"},
      {"db_create_retur", retur_body(R"("alasan": "a",)", R"("jumlah": 1, "jumlah": 2)"),
       retur + ": duplicate field `jumlah`"},
      {"db_create_retur", retur_body("", R"("jumlah": 1)"), retur},
      {"db_create_retur", retur_body(R"("alasan": "a",)", R"("jumlah": "1")"), retur},
      {"db_create_retur", retur_body(R"("alasan": 5,)", R"("jumlah": 1)"), retur},
      {"db_update_penjualan", edit_body(R"("diterima": 15000,)", R"(, "jumlah": 1)"),
       edit + ": duplicate field `jumlah`"},
      {"db_update_penjualan", edit_body("", ""), edit},
      {"db_update_penjualan", edit_body(R"("diterima": "15000",)", ""), edit},
      {"db_update_penjualan", edit_body(R"("diterima": 15000, "id_member": 1.5,)", ""), edit},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    auto r = run_body(app_, c.name, c.body);
    ASSERT_FALSE(r);
    // Compares the start of the error, as long as the expected text, so details after it do not
    // matter.
    EXPECT_EQ(r.error().substr(0, c.message.size()), c.message);
  }
  // Checked before the valid edit below, which does change the sale.
  EXPECT_EQ(state(), before);
  // Integer and real amounts are both accepted; the record's unread keys are ignored.
  auto r = run_body(app_, "db_update_penjualan", edit_body(R"("diterima": 15000.0, "ignored": true,)", ""));
  ASSERT_TRUE(r) << r.error();
  // The edit leaves 1 pack sold instead of 3, so 60 - 12 = 48 pieces remain. This also shows that
  // the template is sound and that the cases above failed over their altered fields.
  EXPECT_EQ(stock(apel_), 48);
}

}  // namespace
}  // namespace orven::db
