// The promotions feed of the counter: which promotions are in force, the
// nested answer, rows that cannot be read, and the bonus product detail.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "app/command_table.h"
#include "app/dispatcher.h"
#include "db/kasir/kasir_fixture.h"
#include "test_support/pinned_clock.h"

namespace orven::db {
namespace {

using Names = std::vector<std::string>;

// Fixture that writes promotions, rules and bonuses straight into their tables, then reads them
// back through the commands, so each test controls exactly what is stored, values of the wrong
// kind included.
class KasirPromos : public test::KasirTest {
 protected:
  // The boundary rows of the first test sit on this second or one second to either side of it, so
  // changing it means changing those rows too.
  KasirPromos() : clock_("2025-03-10 14:05:09") {}

  // Stores nama as the code as well, since ?1 is bound to both columns. An unset start or end goes
  // in as NULL, which is a different stored value from the empty text some cases pass.
  std::int64_t promo(const std::string& nama, std::optional<std::string> start, std::optional<std::string> end,
                     int active = 1, int prioritas = 1) {
    db_.query("INSERT INTO promos (kode, nama, prioritas, start_at, end_at, is_active) VALUES (?1, ?1, ?2, ?3, ?4, ?5)")
        .bind_all(nama, prioritas, start, end, active)
        .run();
    return db_.last_insert_id();
  }
  // Returns the id of the new rule, which the nested answer test also uses to work out the ids of
  // the rules written just before and just after it.
  std::int64_t rule(std::int64_t promo_id, std::int64_t id_produk, std::int64_t id_satuan, int beli_qty,
                    const std::string& tipe = "none", std::optional<double> value = std::nullopt) {
    db_.query(
           "INSERT INTO promo_rules (promo_id, id_produk, id_satuan, beli_qty, tipe_diskon, diskon_value) "
           "VALUES (?1, ?2, ?3, ?4, ?5, ?6)")
        .bind_all(promo_id, id_produk, id_satuan, beli_qty, tipe, value)
        .run();
    return db_.last_insert_id();
  }
  // tebus may be left unset to store NULL, and multiple is a plain int so that a test can store a
  // flag other than 0 or 1.
  void bonus(std::int64_t rule_id, std::int64_t id_produk, std::int64_t id_satuan, int qty, std::optional<double> tebus,
             int multiple) {
    db_.query(
           "INSERT INTO promo_bonuses (promo_rule_id, id_produk, id_satuan, bonus_qty, harga_tebus, is_multiple) "
           "VALUES (?1, ?2, ?3, ?4, ?5, ?6)")
        .bind_all(rule_id, id_produk, id_satuan, qty, tebus, multiple)
        .run();
  }
  // Keeps the names in the order of the answer, so comparing them checks the sorting as well as
  // the choice of promotions.
  Names in_force() {
    Names out;
    for (const Json& p : run("db_get_active_promos", Json::object())) out.push_back(p["nama"].get<std::string>());
    return out;
  }

  test::PinnedClock clock_;
};

TEST_F(KasirPromos, APromotionIsInForceFromItsStartUntilItsEnd) {
  struct Case {
    const char* nama;
    std::optional<std::string> start, end;
    int active;
  };
  // All rows share priority 1, so the expected lists simply follow the order of insertion. An
  // empty text bound has to act like a missing one.
  const Case cases[] = {
      {"open", std::nullopt, std::nullopt, 1},
      {"empty-end", std::nullopt, "", 1},
      {"empty-start", "", std::nullopt, 1},
      {"ends-today-date-only", "2025-03-01 00:00:00", "2025-03-10", 1},
      {"ended-yesterday-date-only", std::nullopt, "2025-03-09", 1},
      {"ends-this-second", std::nullopt, "2025-03-10 14:05:09", 1},
      {"ended-a-second-ago", std::nullopt, "2025-03-10 14:05:08", 1},
      {"starts-this-second", "2025-03-10 14:05:09", std::nullopt, 1},
      {"starts-later-today", "2025-03-10 14:05:10", std::nullopt, 1},
      {"inactive", std::nullopt, std::nullopt, 0},
  };
  for (const Case& c : cases) promo(c.nama, c.start, c.end, c.active);
  // Both ends are inclusive: at 14:05:09 an end of 14:05:09 still holds and one of 14:05:08 does
  // not. As plain text "2025-03-10" sorts before "2025-03-10 14:05:09", so a bare comparison would
  // drop the date-only row on its own last day.
  EXPECT_EQ(in_force(), (Names{"open", "empty-end", "empty-start", "ends-today-date-only", "ends-this-second",
                               "starts-this-second"}));

  // The date-only end holds to the last second of its day and not after.
  clock_.set("2025-03-10 23:59:59");
  // Moving the clock without touching the rows shows that the time is read on each call: the row
  // starting at 14:05:10 has come in and the one ending at 14:05:09 has gone.
  EXPECT_EQ(in_force(), (Names{"open", "empty-end", "empty-start", "ends-today-date-only", "starts-this-second",
                               "starts-later-today"}));
  clock_.set("2025-03-11 00:00:00");
  // One second later the date-only end is over, while the rows without an end stay.
  EXPECT_EQ(in_force(), (Names{"open", "empty-end", "empty-start", "starts-this-second", "starts-later-today"}));
}

TEST_F(KasirPromos, TheAnswerNestsRulesAndBonusesByIdWithRealsAsReals) {
  std::int64_t teh = product("P-T", "Teh", 10, {{1, 1}, {3, 24}});
  std::int64_t gula = product("P-G", "Gula", 10, {{1, 1, std::nullopt, 12'000, 10'000}});
  // Written first, so it has the lower id, but its priority is 5. The answer must run by priority
  // 1, 5, 9 and not by id.
  std::int64_t later = promo("Hemat", std::nullopt, "2025-03-31", 1, 5);
  std::int64_t first = promo("Beli 2 Gratis 1", std::nullopt, std::nullopt, 1, 1);
  promo("Tanpa aturan", std::nullopt, std::nullopt, 1, 9);
  // The order of these writes fixes the ids: this rule is r - 1 and the one for product 999 is r +
  // 1, as the expected text assumes.
  rule(later, teh, 3, 1, "persen", 10);
  std::int64_t r = rule(first, teh, 1, 2);
  bonus(r, gula, 1, 1, std::nullopt, 0);
  // Two conversions are checked here: the stored 7 must come out as true, and 2500.5 must keep its
  // fraction. The bonus before it has a NULL harga_tebus, which must read as 0.0.
  bonus(r, gula, 1, 2, 2'500.5, 7);
  rule(first, 999, 99, 3, "nominal", std::nullopt);  // product and unit long gone

  Json answer = run("db_get_active_promos", Json::object());
  // Comparing the dumped text also pins the order of the keys and the form of the numbers, 0.0
  // rather than 0. The doubled braces are how fmt writes a literal brace.
  EXPECT_EQ(
      answer.dump(),
      fmt::format(
          R"([{{"id_promo":{first},"nama":"Beli 2 Gratis 1","prioritas":1,"berlaku_hingga":null,"rules":[)"
          R"({{"id_rule":{r},"id_produk":{teh},"id_satuan":1,"beli_qty":2,"tipe_diskon":"none","diskon_value":0.0,)"
          R"("nama_produk":"Teh","nama_satuan":"PCS","bonuses":[)"
          R"({{"id":1,"id_produk":{gula},"id_satuan":1,"bonus_qty":1,"harga_tebus":0.0,"is_multiple":false,)"
          R"("nama_produk":"Gula","nama_satuan":"PCS"}},)"
          R"({{"id":2,"id_produk":{gula},"id_satuan":1,"bonus_qty":2,"harga_tebus":2500.5,"is_multiple":true,)"
          R"("nama_produk":"Gula","nama_satuan":"PCS"}}]}},)"
          R"({{"id_rule":{r2},"id_produk":999,"id_satuan":99,"beli_qty":3,"tipe_diskon":"nominal","diskon_value":0.0,)"
          R"("nama_produk":"","nama_satuan":"","bonuses":[]}}]}},)"
          R"({{"id_promo":{later},"nama":"Hemat","prioritas":5,"berlaku_hingga":"2025-03-31","rules":[)"
          R"({{"id_rule":{r1},"id_produk":{teh},"id_satuan":3,"beli_qty":1,"tipe_diskon":"persen","diskon_value":10.0,)"
          R"("nama_produk":"Teh","nama_satuan":"DUS","bonuses":[]}}]}},)"
          R"({{"id_promo":{none},"nama":"Tanpa aturan","prioritas":9,"berlaku_hingga":null,"rules":[]}}])",
          fmt::arg("first", first), fmt::arg("r", r), fmt::arg("teh", teh), fmt::arg("gula", gula),
          fmt::arg("r2", r + 1), fmt::arg("later", later), fmt::arg("r1", r - 1), fmt::arg("none", first + 1)));
}

TEST_F(KasirPromos, RowsThatCannotBeReadAreLeftOutWithoutHidingTheOthers) {
  std::int64_t teh = product("P-T", "Teh", 10, {{1, 1}});
  std::int64_t good = promo("Baik", std::nullopt, std::nullopt);
  promo("Rusak", std::nullopt, std::nullopt);
  // SQLite keeps text that is no number as text even in a numeric column, so the row exists but
  // its priority cannot be read as an integer.
  db_.exec("UPDATE promos SET prioritas = 'tinggi' WHERE nama = 'Rusak'");
  std::int64_t kept = rule(good, teh, 1, 1);
  std::int64_t broken = rule(good, teh, 1, 2);
  db_.exec(fmt::format("UPDATE promo_rules SET beli_qty = 'dua' WHERE id = {}", broken));
  bonus(kept, teh, 1, 1, std::nullopt, 1);
  bonus(kept, teh, 1, 3, std::nullopt, 1);
  // Picks the second bonus by its quantity of 3, as bonus() returns no id, and replaces the
  // quantity with a blob.
  db_.exec("UPDATE promo_bonuses SET bonus_qty = x'00' WHERE bonus_qty = 3");

  Json answer = run("db_get_active_promos", Json::object());
  // One row is broken at each level, and each takes out only itself: the promotion keeps its good
  // rule, and that rule keeps its good bonus.
  ASSERT_EQ(answer.size(), 1u);
  EXPECT_EQ(answer[0]["nama"], "Baik");
  ASSERT_EQ(answer[0]["rules"].size(), 1u);
  EXPECT_EQ(answer[0]["rules"][0]["id_rule"], kept);
  ASSERT_EQ(answer[0]["rules"][0]["bonuses"].size(), 1u);
  EXPECT_EQ(answer[0]["rules"][0]["bonuses"][0]["bonus_qty"], 1);
}

TEST_F(KasirPromos, TheBonusDetailIsNullForAnInactiveProductOrAUnitItIsNotSoldIn) {
  std::int64_t gula = product("P-G", "Gula", 10, {{1, 1, std::nullopt, 12'000, 10'000}});
  std::int64_t teh = product("P-T", "Teh", 10, {{1, 1}}, false);
  EXPECT_EQ(run("db_get_product_detail_for_bonus", {{"idProduk", gula}, {"idSatuan", 1}}).dump(),
            fmt::format(R"({{"id_produk":{},"nama_produk":"Gula","kode_produk":"P-G","id_satuan":1,)"
                        R"("nama_satuan":"PCS","harga_jual":12000.0,"harga_beli":10000.0}})",
                        gula));
  // Three separate reasons for null: gula exists but has no unit 3, teh has unit 1 but is
  // inactive, and 12345 is no product at all.
  for (auto [id, satuan] : {std::pair{gula, 3}, {teh, 1}, {12345, 1}}) {
    EXPECT_TRUE(run("db_get_product_detail_for_bonus", {{"idProduk", id}, {"idSatuan", satuan}}).is_null())
        << id << "/" << satuan;
  }
}

TEST_F(KasirPromos, TheFeedAnswersASignedOutCallerAndTheBonusDetailDoesNot) {
  promo("Umum", std::nullopt, std::nullopt);
  app::ActorTickets tickets(std::vector<std::uint8_t>(32, 7));
  // Built over the context of the fixture, so the dispatcher sees the promotion written above. The
  // calls below carry nullopt where a login would go.
  app::Dispatcher dispatcher(app::command_table(), app_.context(), &tickets);
  app::Reply feed = dispatcher.call(app::Call{"db_get_active_promos", Json::object(), std::nullopt});
  ASSERT_TRUE(feed.ok) << feed.body;
  EXPECT_EQ(feed.body.size(), 1u);
  // This test writes no product, and an unknown one would give null from the command itself. The
  // login message therefore shows that the call was stopped before that.
  app::Reply detail = dispatcher.call(
      app::Call{"db_get_product_detail_for_bonus", Json{{"idProduk", 1}, {"idSatuan", 1}}, std::nullopt});
  EXPECT_FALSE(detail.ok);
  EXPECT_EQ(detail.body, "Sesi login tidak valid. Silakan login ulang.");
}

}  // namespace
}  // namespace orven::db
