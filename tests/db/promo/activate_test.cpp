/*
 * Checks switching promotions on and off, deleting them, and who may do so. Most cases run the
 * commands through the fixture with an actor id in the arguments, then read the tables and the
 * audit log. The last case goes through the dispatcher, where the signed-in user's ticket is
 * checked as well. Cases that compare the audit log clear it after saving their promotions, so
 * only the commands under test appear in it.
 */
#include <fmt/format.h>

#include "app/dispatcher.h"
#include "db/promo.h"
#include "db/promo/promo_fixture.h"

namespace orven::db {
namespace {

using test::kPcs;

class PromoActivation : public test::PromoTest {
 protected:
  PromoActivation()
      : tickets_(std::vector<std::uint8_t>(32, 7)), dispatcher_(app::command_table(), app_.context(), &tickets_) {}
  // Goes through the dispatcher, unlike set_active() and remove(). The ticket is made for
  // signed_in, independently of any actorId in args, so a case can make the two disagree; without
  // signed_in the call carries no ticket.
  app::Reply call(std::string name, Json args, std::optional<std::int64_t> signed_in) {
    app::Call c{std::move(name), std::move(args), std::nullopt};
    if (signed_in) c.actor_ticket = app_.ticket(tickets_, *signed_in);
    return dispatcher_.call(std::move(c));
  }
  Result<Json> set_active(std::int64_t id, bool active, std::int64_t actor = test::kPromoAdmin) {
    return run("db_set_promo_active", {{"actorId", actor}, {"id", id}, {"active", active}});
  }
  Result<Json> remove(std::int64_t id, std::int64_t actor = test::kPromoAdmin) {
    return run("db_delete_promo", {{"actorId", actor}, {"id", id}});
  }
  std::vector<std::string> audit() {
    return rows("SELECT user_id, aksi, tabel, ref_id, detail FROM audit_log ORDER BY id");
  }

  // Must stay declared before dispatcher_, which is given its address: members are built in the
  // order of declaration and destroyed in reverse.
  app::ActorTickets tickets_;
  app::Dispatcher dispatcher_;
};

TEST_F(PromoActivation, SwitchingRenewsTheRowAndWritesOneAuditRowEachTime) {
  std::int64_t id = saved(buy_get());
  exec("DELETE FROM audit_log");
  // An old date makes the renewal visible without waiting for the clock to move on.
  exec("UPDATE promos SET updated_at = '2000-01-01 00:00:00'");
  ASSERT_TRUE(set_active(id, true).ok());  // already on: not refused
  EXPECT_EQ(rows("SELECT is_active, updated_at > '2000-01-01 00:00:00' FROM promos"), std::vector<std::string>{"1|1"});
  auto off = set_active(id, false);
  ASSERT_TRUE(off.ok());
  EXPECT_EQ(*off, Json());
  EXPECT_EQ(rows("SELECT is_active FROM promos"), std::vector<std::string>{"0"});
  ASSERT_TRUE(set_active(id, true).ok());
  EXPECT_EQ(audit(), (std::vector<std::string>{fmt::format("1|promo.activate|promos|{}|{{}}", id),
                                               fmt::format("1|promo.deactivate|promos|{}|{{}}", id),
                                               fmt::format("1|promo.activate|promos|{}|{{}}", id)}));
  EXPECT_EQ(set_active(999, false).error(), "Promo tidak ditemukan (mungkin sudah dihapus)");
  // The flag has to be a JSON boolean; the number 1 is refused rather than read as true.
  EXPECT_EQ(refusal("db_set_promo_active", {{"actorId", 1}, {"id", id}, {"active", 1}}),
            "invalid args `active` for command `db_set_promo_active`: invalid type: integer `1`, expected a boolean");
}

TEST_F(PromoActivation, DeletionRemovesEveryRowOfThePromotionAndNothingElse) {
  Json d = buy_get("Hapus saya");
  d["kode"] = "HAPUS";
  d["rules"][0]["bonuses"].push_back(bonus(gula_, kPcs));
  // Gives the promotion a second rule, besides the extra bonus on the first, so the deletion has
  // to reach several rows at both levels.
  d["rules"].push_back(rule(teh_, kPcs, {bonus(teh_, kPcs)}));
  std::int64_t id = saved(d);
  std::int64_t keep = saved(buy_get("Tetap"));
  exec("DELETE FROM audit_log");
  // Keeps the full rows of the other promotion, so a change to them would show as well as a loss.
  const std::vector<std::string> kept_rules = rows(fmt::format("SELECT * FROM promo_rules WHERE promo_id = {}", keep));

  auto r = remove(id);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(*r, Json());
  EXPECT_EQ(rows(fmt::format("SELECT COUNT(*) FROM promos WHERE id = {}", id)), std::vector<std::string>{"0"});
  EXPECT_EQ(rows(fmt::format("SELECT * FROM promo_rules WHERE promo_id != {}", keep)), std::vector<std::string>{});
  // The one bonus left is that of the promotion that was kept.
  EXPECT_EQ(rows("SELECT COUNT(*) FROM promo_bonuses"), std::vector<std::string>{"1"});
  EXPECT_EQ(rows(fmt::format("SELECT * FROM promo_rules WHERE promo_id = {}", keep)), kept_rules);
  EXPECT_EQ(audit(), std::vector<std::string>{
                         fmt::format(R"(1|promo.delete|promos|{}|{{"kode":"HAPUS","nama":"Hapus saya"}})", id)});

  // A second deletion finds it gone and writes no second row.
  EXPECT_EQ(remove(id).error(), "Promo tidak ditemukan (mungkin sudah dihapus)");
  EXPECT_EQ(audit().size(), 1u);
  exec("INSERT INTO promos (kode, nama) VALUES ('KOSONG', 'Tanpa aturan')");
  // The inserted promotion gets the id after keep, the highest one in use. It has no rules, and
  // deletion must accept that.
  EXPECT_TRUE(remove(keep + 1).ok());
}

TEST_F(PromoActivation, OnlyAnActiveAdminSwitchesOrDeletes) {
  std::int64_t id = saved(buy_get());
  const std::vector<std::string> before = promo_state();
  for (std::int64_t actor : {test::kPromoKasir, test::kPromoInactiveAdmin, std::int64_t{0}}) {
    // Each actor tries an existing and a missing promotion. The same answer for both shows that
    // the role is checked before the promotion is looked up.
    for (std::int64_t target : {id, std::int64_t{999}}) {
      EXPECT_EQ(set_active(target, false, actor).error(), "Aksi ini hanya untuk Admin") << actor;
      EXPECT_EQ(remove(target, actor).error(), "Aksi ini hanya untuk Admin") << actor;
    }
  }
  EXPECT_EQ(promo_state(), before);
}

TEST_F(PromoActivation, EveryPromotionCommandIsForAnActiveAdminAtTheBridge) {
  std::size_t n = 0;
  for (const CommandRow& row : promo_commands()) {
    EXPECT_EQ(row.access, Access::Admin) << row.name;
    EXPECT_EQ(row.pool, Pool::Worker) << row.name;
    ++n;
  }
  // Guards against a loop over an empty or shortened table. Adding a promotion command means
  // raising this number.
  EXPECT_EQ(n, 7u);
  std::int64_t id = saved(buy_get());
  const Json list = {{"search", ""}, {"filterStatus", ""}};
  EXPECT_EQ(call("db_get_promos", list, test::kPromoKasir).body, "Aksi ini hanya untuk Admin");
  EXPECT_EQ(call("db_generate_kode_promo", Json::object(), std::nullopt).body, "Aksi ini hanya untuk Admin");
  EXPECT_EQ(call("db_delete_promo", {{"actorId", test::kPromoKasir}, {"id", id}}, test::kPromoKasir).body,
            "Aksi ini hanya untuk Admin");
  // The ticket belongs to the Admin while actorId names the cashier, so the mismatch itself is
  // refused, with a different message from the one for a missing right.
  EXPECT_EQ(call("db_delete_promo", {{"actorId", test::kPromoKasir}, {"id", id}}, test::kPromoAdmin).body,
            "Sesi login tidak valid. Silakan login ulang.");
  app::Reply ok = call("db_get_promos", list, test::kPromoAdmin);
  EXPECT_TRUE(ok.ok) << ok.body;
  // The promotion is still there, so neither refused deletion reached the database.
  EXPECT_EQ(rows("SELECT COUNT(*) FROM promos"), std::vector<std::string>{"1"});
}

}  // namespace
}  // namespace orven::db
