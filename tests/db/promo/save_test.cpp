/*
 * Saves promotions, both new and stored, and checks the rows, codes and audit entries that result.
 * A typical update test stores a promotion, has resend turn its detail back into the record of the
 * form, alters that record and saves it again. The ids in the record decide which stored rules and
 * bonuses are updated, and a stored row whose id is not sent is deleted. The other tests cover the
 * numbering of codes and two threads that save the same code at once.
 */
#include <fmt/format.h>

#include <thread>

#include "db/promo.h"
#include "db/promo/promo_fixture.h"

namespace orven::db {
namespace {

using test::kBox;
using test::kPcs;

class PromoSave : public test::PromoTest {
 protected:
  // Three rules of two, one and one bonus; answers the promotion's id.
  std::int64_t three_rules() {
    // The first two rules share a product but differ in unit, which is allowed, as the pair must
    // be unique and not the product. The inactive Gula Aren is accepted as a bonus.
    Json rules = Json::array({rule(kopi_, kPcs, {bonus(teh_, kPcs), bonus(gula_, kPcs)}),
                              rule(kopi_, kBox, {bonus(teh_, kPcs, 5)}), rule(teh_, kPcs, {bonus(kopi_, kPcs)})});
    Json d = buy_get("Tiga aturan");
    d["rules"] = rules;
    return saved(d);
  }
  // The form's record of a stored promotion, with every id.
  Json resend(std::int64_t id) {
    Json det = detail(id);
    Json rules = Json::array();
    for (const Json& r : det["rules"]) {
      Json bonuses = Json::array();
      for (const Json& b : r["bonuses"]) {
        bonuses.push_back({{"id", b["id"]},
                           {"id_produk", b["id_produk"]},
                           {"id_satuan", b["id_satuan"]},
                           {"bonus_qty", b["bonus_qty"]}});
      }
      rules.push_back({{"id", r["id"]},
                       {"id_produk", r["id_produk"]},
                       {"id_satuan", r["id_satuan"]},
                       {"beli_qty", r["beli_qty"]},
                       {"bonuses", bonuses}});
    }
    // Code, dates, priority and active flag are left out, so saving this record also shows what an
    // update does with fields it is not sent.
    return Json{{"id", id}, {"nama", det["nama"]}, {"tipe", det["tipe"]}, {"rules", rules}};
  }
  std::vector<std::string> ids(const std::string& sql) { return rows(sql); }
};

TEST_F(PromoSave, ACreateWithoutCodeGetsTheNextCodeAndAnAuditRowCountingRules) {
  // PRM-ABC holds no number and is passed over, so the largest is 9 and the next code ends in 10.
  exec("INSERT INTO promos (kode, nama) VALUES ('PRM-000009', 'A'), ('PRM-ABC', 'B')");
  Json d = buy_get("Dua aturan");
  d["kode"] = "   ";
  // This rule has three bonuses and the one from buy_get has one. The audit row must count 2
  // rules, while the bonus table holds 4 rows.
  d["rules"].push_back(rule(kopi_, kBox, {bonus(teh_, kPcs), bonus(kopi_, kPcs), bonus(kopi_, kBox)}));
  std::int64_t id = saved(d);
  EXPECT_EQ(rows(fmt::format("SELECT kode, is_active, created_at = updated_at FROM promos WHERE id = {}", id)),
            std::vector<std::string>{"PRM-000010|1|1"});
  EXPECT_EQ(
      rows("SELECT user_id, aksi, tabel, ref_id, detail FROM audit_log"),
      std::vector<std::string>{fmt::format(
          R"(1|promo.create|promos|{}|{{"kode":"PRM-000010","nama":"Dua aturan","tipe":"buy_get","rules":2}})", id)});
  EXPECT_EQ(rows("SELECT COUNT(*) FROM promo_bonuses"), std::vector<std::string>{"4"});
}

TEST_F(PromoSave, AnUpdateKeepsTheRowsItSendsAndDeletesTheRest) {
  std::int64_t id = three_rules();
  // The creation time is read along with the id, to show that kept rules are the same rows and not
  // new ones in their place.
  const std::vector<std::string> stored_rules = ids("SELECT id, created_at FROM promo_rules ORDER BY id");
  Json d = resend(id);
  d["rules"].erase(2);                // the third rule goes with its bonus
  d["rules"][0]["bonuses"].erase(0);  // the first rule's first bonus goes
  // Teh Manis in PCS was the pair of the third rule, which this same save deletes. The check for
  // duplicates must therefore look at the rules sent and not at those still stored.
  d["rules"][1]["id_produk"] = teh_;  // the second rule names another product
  d["rules"][1]["id_satuan"] = kPcs;
  d["rules"][1]["bonuses"].push_back(bonus(kopi_, kBox));  // and gets a new bonus
  ASSERT_TRUE(save(d).ok());
  EXPECT_EQ(ids("SELECT id, created_at FROM promo_rules ORDER BY id"),
            (std::vector<std::string>{stored_rules[0], stored_rules[1]}));
  // Two bonuses keep their place by id and the new one comes last; the bonus of the deleted third
  // rule must be gone too.
  EXPECT_EQ(rows("SELECT promo_rule_id, id_produk, id_satuan, bonus_qty FROM promo_bonuses ORDER BY id"),
            (std::vector<std::string>{fmt::format("1|{}|1|1", gula_), fmt::format("2|{}|1|5", teh_),
                                      fmt::format("2|{}|2|1", kopi_)}));
  EXPECT_EQ(rows("SELECT aksi, detail FROM audit_log ORDER BY id DESC LIMIT 1"),
            std::vector<std::string>{
                R"(promo.update|{"kode":"PRM-000001","nama":"Tiga aturan","tipe":"buy_get","rules":2})"});
}

TEST_F(PromoSave, IdsThatDoNotMatchTheStoredRowsRefuseTheWholeSave) {
  std::int64_t id = three_rules();
  std::int64_t other = saved(buy_get("Lain"));
  const Json mine = resend(id);
  const Json theirs = resend(other);
  struct Case {
    const char* what;
    Json data;
    std::string message;
  };
  std::vector<Case> cases;
  {
    Json d = mine;
    d["rules"][0]["id"] = theirs["rules"][0]["id"];
    cases.push_back({"a rule of another promotion", d,
                     "Aturan promo tidak cocok dengan data tersimpan — muat ulang promo lalu coba lagi"});
  }
  {
    Json d = mine;
    // This id exists within the same promotion but under its first rule, so matching a bonus by
    // promotion alone would let it through.
    d["rules"][1]["bonuses"][0]["id"] = mine["rules"][0]["bonuses"][1]["id"];
    cases.push_back({"a bonus of another rule", d,
                     "Bonus promo tidak cocok dengan data tersimpan — muat ulang promo lalu coba lagi"});
  }
  {
    Json d = mine;
    d["rules"][2]["id"] = mine["rules"][0]["id"];  // two products, one rule id
    cases.push_back({"one rule id twice", d, "Aturan yang sama dikirim dua kali"});
  }
  {
    Json d = mine;
    d["rules"][0]["bonuses"][1]["id"] = mine["rules"][0]["bonuses"][0]["id"];
    cases.push_back({"one bonus id twice", d, "Bonus yang sama dikirim dua kali"});
  }
  {
    Json d = mine;
    // Without its own id the record is a create, which has no stored rules, so even ids that exist
    // in the table match nothing.
    d.erase("id");
    d["kode"] = "BARU";
    cases.push_back({"a create carrying ids", d,
                     "Aturan promo tidak cocok dengan data tersimpan — muat ulang promo lalu coba lagi"});
  }
  {
    Json d = mine;
    // Here both the id and the pair of product and unit are repeated. The message about the pair
    // is the one expected, so that check answers first.
    d["rules"][2] = mine["rules"][0];  // the same rule twice on the same product and unit
    cases.push_back({"the same rule twice, same product", d,
                     "Aturan #3: produk dan satuan yang sama sudah dipakai aturan lain dalam promo ini"});
  }
  const std::vector<std::string> before = promo_state();
  for (const Case& c : cases) {
    EXPECT_EQ(refusal("db_save_promo", {{"actorId", 1}, {"data", c.data}}), c.message) << c.what;
    // Compared after every case, audit log included, so a save that wrote part of its rows is
    // reported under the case that did it.
    EXPECT_EQ(promo_state(), before) << c.what;
  }
}

TEST_F(PromoSave, TheActiveFlagIsKeptUnlessSent) {
  Json d = buy_get();
  d["is_active"] = false;
  std::int64_t id = saved(d);
  // The record carries no flag, so the promotion must stay off; falling back to the default for
  // new promotions would switch it on.
  Json again = resend(id);
  ASSERT_TRUE(save(again).ok());
  EXPECT_EQ(rows("SELECT is_active FROM promos"), std::vector<std::string>{"0"});
  again["is_active"] = true;
  ASSERT_TRUE(save(again).ok());
  EXPECT_EQ(rows("SELECT is_active FROM promos"), std::vector<std::string>{"1"});
  again.erase("is_active");
  ASSERT_TRUE(save(again).ok());
  EXPECT_EQ(rows("SELECT is_active FROM promos"), std::vector<std::string>{"1"});
}

TEST_F(PromoSave, TheNextCodeFollowsTheLargestNumberReadable) {
  struct Case {
    std::vector<std::string> codes;
    std::string next;
  };
  // Small letters count, and six digits are a minimum width: 999999 is followed by seven digits. A
  // plus sign is read as part of the number, so "PRM-+12" gives 12, but blanks or another prefix
  // rule a code out. The largest 64-bit number has no successor and is passed over like the longer
  // one, leaving 3 and the answer 4.
  const std::vector<Case> cases = {
      {{}, "PRM-000001"},
      {{"PRM-000009", "PRM-ABC"}, "PRM-000010"},
      {{"prm-000041"}, "PRM-000042"},
      {{"PRM-999999"}, "PRM-1000000"},
      {{"PRM-000001", "PRM-000007"}, "PRM-000008"},
      {{"PRM-+12", "PRM-", "PRM-+", "PRM- 5", "PRM-5 ", "XPRM-900"}, "PRM-000013"},
      {{"PRM-9223372036854775807", "PRM-99999999999999999999", "PRM-000003"}, "PRM-000004"},
  };
  for (const Case& c : cases) {
    // Each case starts with an empty table, since a larger number left by an earlier case would
    // decide the answer.
    exec("DELETE FROM promos");
    for (const std::string& kode : c.codes) {
      db::Db db = app_.open();
      db.query("INSERT INTO promos (kode, nama) VALUES (?1, 'x')").bind_all(kode).run();
    }
    EXPECT_EQ(run("db_generate_kode_promo", Json::object()).value(), c.next) << c.next;
  }
}

TEST_F(PromoSave, TwoConcurrentSavesOfOneCodeEndWithTheCodeMessage) {
  // Which thread wins, and how far the other has come by then, differs from run to run; ten rounds
  // with ten codes give several chances to collide.
  for (int round = 0; round < 10; ++round) {
    std::string kode = fmt::format("SAMA-{}", round);
    Json d = buy_get();
    d["kode"] = kode;
    // Both results need a value before the threads assign them. Each thread writes only its own,
    // and they are read after both joins.
    Result<Json> first = fail("");
    Result<Json> second = fail("");
    std::thread a([&] { first = save(d); });
    std::thread b([&] { second = save(d); });
    a.join();
    b.join();
    // Exactly one save may succeed; two successes or two failures both end the test here.
    ASSERT_NE(first.ok(), second.ok()) << round;
    // The loser must get the message about the code, whether its own check or the database stopped
    // it, and not a raw database error.
    EXPECT_EQ((first ? second : first).error(), fmt::format("Kode promo '{}' sudah dipakai promo lain", kode));
  }
  EXPECT_EQ(rows("SELECT COUNT(*) FROM promos"), std::vector<std::string>{"10"});
}

}  // namespace
}  // namespace orven::db
