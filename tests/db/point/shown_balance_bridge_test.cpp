// The member picker's balance through the real program and its bridge: earn
// 50, exchange 50, void the earning sale, earn 50 leaves the ledger at 0, and
// the counter's member search shows that 0, not the kept total's 50.

#include <gtest/gtest.h>

#include <string>

#include "db/store/database.h"
#include "test_support/own_path.h"
#include "test_support/program.h"
#include "test_support/sale_args.h"
#include "test_support/temp_dir.h"
#include "test_support/test_db.h"

namespace orven::test {
namespace {

TEST(ShownBalanceBridge, EarnExchangeVoidAndEarnShowTheLedgersBalanceAtTheCounter) {
  TempDir dir;
  std::filesystem::path data = dir / "data";
  Program program(data, free_port());
  SetUpShop shop = set_up_shop(program);
  std::int64_t product = 0, member = 0;
  {
    db::Db db = db::Db::open(test::own_path(data / "pos.db"));
    product = add_product(db, "KP-1", "Kopi", 1'000, {UnitPrices{1, 1, 5'000, 50'000}});
    db.exec("INSERT INTO member (kode_member, nama) VALUES ('MBR-1', 'Ani')");
    member = db.last_insert_id();
    db.exec("UPDATE point_setting SET nominal_per_point = 1000");
    // The exchange below asks for idHadiah 1, so this has to be the first reward in the table. Its
    // price of 50 equals what one sale of 50'000 earns at 1000 per point.
    db.exec("INSERT INTO point_hadiah (nama_hadiah, harga_point, stok, is_active) VALUES ('Payung', 50, -1, 1)");
  }
  // The status check does not stop the test: a failing call is reported with its name and body,
  // and the steps go on.
  auto call = [&](const std::string& name, const Json& args) {
    Answer a = program.call(name, args.dump(), shop.admin_ticket);
    EXPECT_EQ(a.status, 200) << name << ": " << a.body.dump();
    return a.body;
  };
  auto earn = [&] {
    Json sale = cash_sale_args(shop.admin_id, product, 50'000, 1);
    sale["data"]["id_member"] = member;
    // The checkout does not stand for the credit: the points are added by the second call, which
    // needs the sale id the first one returns.
    std::string id = call("db_checkout", sale)["id_penjualan"].get<std::string>();
    call("db_tambah_point_penjualan",
         {{"idPenjualan", id}, {"idMember", member}, {"totalDasar", 50'000}, {"adaDiskon", false}});
    return id;
  };
  // A refused exchange is still answered with status 200, so the outcome has to be read from
  // sukses.
  auto exchange = [&] { return call("db_tukar_point_hadiah", {{"idMember", member}, {"idHadiah", 1}})["sukses"]; };
  // Filled by the first step and read by the void step, which works because the lambdas capture it
  // by reference and run in order.
  std::string first;
  struct Step {
    const char* what;
    std::function<void()> run;
    std::int64_t balance;
  };
  // The ledger runs 50, 0, −50, 0, and the balance shown never goes below 0. The fourth step's 50
  // points pay off what the void could not take back, so nothing is left for the last exchange.
  const Step steps[] = {
      {"earn 50", [&] { first = earn(); }, 50},
      {"exchange 50", [&] { EXPECT_EQ(exchange(), true); }, 0},
      {"void the earning sale",
       [&] {
         call("db_void_penjualan", {{"actorId", shop.admin_id}, {"idPenjualan", first}, {"alasan", "Salah"}});
       },
       0},
      {"earn 50 again", [&] { earn(); }, 0},
      {"the reward is refused", [&] { EXPECT_EQ(exchange(), false); }, 0},
  };
  for (const Step& s : steps) {
    s.run();
    EXPECT_EQ(call("db_get_saldo_point_aktif", {{"idMember", member}}), s.balance) << s.what;
    EXPECT_EQ(call("db_search_member", {{"search", "Ani"}})[0]["total_point"], s.balance) << s.what;
    EXPECT_EQ(call("db_get_member_by_code", {{"kode", "MBR-1"}})["total_point"], s.balance) << s.what;
  }
}

}  // namespace
}  // namespace orven::test
