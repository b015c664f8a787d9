// A product without units, a promotion without rules and a buy-get rule
// without bonuses, as a file without those tables brings them: loaded for
// their edit through the dispatcher and sent back as the page sends them, each
// saves with its rows still none, while a new record without them, or one
// stored with them, keeps the writers' rule.

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/command_table.h"
#include "app/dispatcher.h"
#include "db/pembelian/purchase_fixture.h"
#include "test_support/app_fixture.h"
#include "test_support/test_db.h"

namespace orven::db {
namespace {

using app::Call;
using app::Reply;

// The Admin the product writer's arguments name.
constexpr std::int64_t kAdmin = test::kPurchaseAdmin;

// Public, as the table's cases load and send through it.
class RecordsWithoutRows : public ::testing::Test {
 public:
  // Kopi, the first product, gets id 1, which the cases below write out literally. Category 1 must
  // exist before Kopi is put in it, since product_sent reads the category back and sends it on.
  RecordsWithoutRows()
      : tickets_(std::vector<std::uint8_t>(32, 7)), dispatcher_(app::command_table(), app_.context(), &tickets_) {
    app_.add_user(kAdmin, 1, true);
    db::Db db = app_.open();
    db.exec("INSERT INTO kategori (id_kategori, nama_kategori) VALUES (1, 'Minuman')");
    kopi_ = test::add_product(db, "KOPI-1", "Kopi", 10);
    db.exec("UPDATE data_produk SET id_kategori = 1");
  }

  // Each call carries a fresh ticket for kAdmin, the same user the writers' arguments name, so a
  // case is decided by its rows and not by who is asking.
  Reply call(const std::string& name, const Json& args) {
    return dispatcher_.call(Call{name, args, app_.ticket(tickets_, kAdmin)});
  }
  // Returns the body even when the command failed, because a fatal ASSERT needs a function that
  // returns void. The failure is recorded with the command's name and the caller carries on with
  // whatever came back.
  Json loaded(const std::string& name, const Json& args) {
    Reply r = call(name, args);
    EXPECT_TRUE(r.ok) << name << ": " << r.body;
    return r.body;
  }

  // The product writer's arguments for a loaded product, renamed.
  Json product_sent(std::int64_t id, const std::string& nama) {
    // The arguments are built from what was just loaded, so a product stored without units is sent
    // without them too. The name is the one value changed, which lets the test see that the save
    // was written.
    Json d = loaded("db_get_produk_detail", {{"id", id}});
    Json args = test::unchanged_product_args(id, d, d["id_kategori"]);
    args["data"]["nama_produk"] = nama;
    return args;
  }

  // The promotion record the promotion form sends for a loaded promotion.
  Json promo_sent(std::int64_t id, const std::string& nama) {
    // Rebuilds the record field by field instead of returning the loaded one. The ids of the
    // promotion, its rules and its bonuses are kept, as they tie the sent rows to the stored ones;
    // the cases set an id to null to make a row new.
    Json d = loaded("db_get_promo_detail", {{"promoId", id}});
    bool buy_get = d["tipe"] == "buy_get";
    Json rules = Json::array();
    // With no stored rules this loop adds nothing and rules stays an empty array, not null. A
    // buy-get rule is sent with the discount type "none" and a null value, while a rule of another
    // type is sent with an empty bonuses array.
    for (const Json& r : d["rules"]) {
      Json bonuses = Json::array();
      for (const Json& b : r["bonuses"]) {
        bonuses.push_back({{"id", b["id"]},
                           {"id_produk", b["id_produk"]},
                           {"id_satuan", b["id_satuan"]},
                           {"bonus_qty", b["bonus_qty"]},
                           {"harga_tebus", b["harga_tebus"]},
                           {"is_multiple", b["is_multiple"] != 0}});
      }
      rules.push_back({{"id", r["id"]},
                       {"id_produk", r["id_produk"]},
                       {"id_satuan", r["id_satuan"]},
                       {"beli_qty", r["beli_qty"]},
                       {"tipe_diskon", buy_get ? Json("none") : r["tipe_diskon"]},
                       {"diskon_value", buy_get ? Json() : r["diskon_value"]},
                       {"bonuses", buy_get ? bonuses : Json::array()}});
    }
    return {{"id", d["id"]},
            {"kode", d["kode"]},
            {"nama", nama},
            {"tipe", d["tipe"]},
            {"prioritas", d["prioritas"]},
            {"start_at", d["start_at"]},
            {"end_at", d["end_at"]},
            {"is_active", d["is_active"] != 0},
            {"rules", rules}};
  }

  // Members are built in the order they are declared. The dispatcher takes app_'s context and a
  // pointer to tickets_, so both must stay above it.
  test::AppFixture app_;
  app::ActorTickets tickets_;
  app::Dispatcher dispatcher_;
  std::int64_t kopi_ = 0;
};

struct SaveCase {
  std::string what;
  // Runs after the loop's reset, so an empty string leaves Kopi as the one product and no
  // promotions.
  std::string stored;  // SQL making the record as a file brought it, or as the writers made it
  // The save's command and its arguments, from the record as loaded.
  std::function<std::pair<std::string, Json>(RecordsWithoutRows&)> save;
  // A case with no refusal must also set read, because the loop then calls it without checking.
  // Refused cases leave it empty.
  std::optional<std::string> refused;  // none: saved, its rows as they were
  // The record read back after the save: its name and its rows.
  std::function<std::pair<std::string, Json>(RecordsWithoutRows&)> read = {};
};

TEST_F(RecordsWithoutRows, ARecordStoredWithoutItsRowsSavesAsLoadedAndANewOneIsRefused) {
  // Records the tests add: product 2, promotion 1 and its rule 1.
  const std::string teh = "INSERT INTO data_produk (id_kategori, kode_produk, nama_produk) VALUES (1, 'TEH-1', 'Teh')";
  // Both this text and rule_of_kopi stop in the middle of VALUES, and the case supplies the end.
  // For example, promo_of + "'diskon');" + rule_of_kopi + "'persen', 10)" stores promotion 1 with
  // rule 1: buy 2 of product 1 in unit 1, 10 off as 'persen'.
  const std::string promo_of = "INSERT INTO promos (kode, nama, tipe) VALUES ('PRM-9', 'Kosong', ";
  const std::string rule_of_kopi =
      "INSERT INTO promo_rules (promo_id, id_produk, id_satuan, beli_qty, tipe_diskon, diskon_value) "
      "VALUES (1, 1, 1, 2, ";
  auto update_produk = [](Json args) { return std::pair<std::string, Json>{"db_update_produk", args}; };
  auto save_promo = [](Json data) {
    return std::pair<std::string, Json>{"db_save_promo", {{"actorId", kAdmin}, {"data", data}}};
  };
  auto product_read = [](RecordsWithoutRows& t) {
    Json d = t.loaded("db_get_produk_detail", {{"id", 2}});
    return std::pair<std::string, Json>{d["nama_produk"], d["satuan"]};
  };
  // Reduces the rules to pairs of id and bonus count, so a rule without bonuses reads as [1, 0].
  // The quantity is left out on purpose of the comparison: the case that changes it from 2 to 3
  // still has the same rows before and after.
  auto promo_read = [](RecordsWithoutRows& t) {
    Json d = t.loaded("db_get_promo_detail", {{"promoId", 1}});
    Json rows = Json::array();
    for (const Json& r : d["rules"]) rows.push_back({r["id"], r["bonuses"].size()});
    return std::pair<std::string, Json>{d["nama"], rows};
  };
  const std::string no_units = "Produk wajib memiliki minimal satu satuan (satuan dasar)";
  const std::string no_rules = "Promo harus memiliki minimal 1 aturan";
  const std::string no_bonus = "Aturan #1: promo beli-gratis wajib punya minimal 1 bonus";

  const std::vector<SaveCase> cases = {
      {"a product stored without units, renamed", teh,
       [&](RecordsWithoutRows& t) { return update_produk(t.product_sent(2, "Teh Tarik")); }, std::nullopt,
       product_read},
      {"a new product without units", "",
       [&](RecordsWithoutRows& t) {
         // Starts from Kopi's loaded data so that the rest of the record is filled in, then
         // changes the code, as KOPI-1 is already stored. The missing units are then what the
         // refusal is about.
         Json data = t.product_sent(1, "Teh Tarik")["data"];
         data["kode_produk"] = "TEH-2";
         data["satuan"] = Json::array();
         return std::pair<std::string, Json>{"db_create_produk", {{"actorId", kAdmin}, {"data", data}}};
       },
       no_units},
      {"a product stored with units, sent without", "",
       [&](RecordsWithoutRows& t) {
         Json args = t.product_sent(1, "Kopi Tubruk");
         args["data"]["satuan"] = Json::array();
         return update_produk(args);
       },
       no_units},
      {"a promotion stored without rules, renamed", promo_of + "'diskon')",
       [&](RecordsWithoutRows& t) { return save_promo(t.promo_sent(1, "Promo Baru")); }, std::nullopt, promo_read},
      {"a new promotion without rules", promo_of + "'diskon')",
       [&](RecordsWithoutRows& t) {
         // The stored promotion serves as a template. A null id makes the record new, so having a
         // stored promotion without rules does not excuse it; the code is cleared so that PRM-9 is
         // not sent twice.
         Json data = t.promo_sent(1, "Promo Baru");
         data["id"] = nullptr;
         data["kode"] = nullptr;
         return save_promo(data);
       },
       no_rules},
      {"a promotion stored with rules, sent without", promo_of + "'diskon');" + rule_of_kopi + "'persen', 10)",
       [&](RecordsWithoutRows& t) {
         Json data = t.promo_sent(1, "Promo Baru");
         data["rules"] = Json::array();
         return save_promo(data);
       },
       no_rules},
      {"a buy-get rule stored without bonuses, its promotion renamed",
       promo_of + "'buy_get');" + rule_of_kopi + "'none', NULL)",
       [&](RecordsWithoutRows& t) { return save_promo(t.promo_sent(1, "Beli Kopi")); }, std::nullopt, promo_read},
      {"a buy-get rule stored without bonuses, its quantity changed",
       promo_of + "'buy_get');" + rule_of_kopi + "'none', NULL)",
       [&](RecordsWithoutRows& t) {
         // Raises the quantity from 2 to 3, so the rule itself differs from the stored one. It
         // still saves, because it keeps its id and had no bonuses before.
         Json data = t.promo_sent(1, "Beli Kopi");
         data["rules"][0]["beli_qty"] = 3;
         return save_promo(data);
       },
       std::nullopt, promo_read},
      {"a new buy-get rule without bonuses beside a stored one",
       promo_of + "'buy_get');" + rule_of_kopi + "'none', NULL)",
       [&](RecordsWithoutRows& t) {
         // Without its id the rule no longer stands for stored rule 1, so it counts as new and
         // needs a bonus, even though the promotion around it is a stored one.
         Json data = t.promo_sent(1, "Beli Kopi");
         data["rules"][0]["id"] = nullptr;
         return save_promo(data);
       },
       no_bonus},
      {"a buy-get rule stored with a bonus, sent without",
       promo_of + "'buy_get');" + rule_of_kopi +
           "'none', NULL);"
           "INSERT INTO promo_bonuses (promo_rule_id, id_produk, id_satuan, bonus_qty) VALUES (1, 1, 1, 1)",
       [&](RecordsWithoutRows& t) {
         Json data = t.promo_sent(1, "Beli Kopi");
         data["rules"][0]["bonuses"] = Json::array();
         return save_promo(data);
       },
       no_bonus},
      {"a discount rule made a buy-get rule without bonuses", promo_of + "'diskon');" + rule_of_kopi + "'persen', 10)",
       [&](RecordsWithoutRows& t) {
         // Rule 1 keeps its id and has no stored bonuses, but it was stored as a discount rule, so
         // it is held to the buy-get rule. The discount fields take the form promo_sent gives a
         // buy-get rule, leaving the bonus as the one thing lacking.
         Json data = t.promo_sent(1, "Beli Kopi");
         data["tipe"] = "buy_get";
         data["rules"][0]["tipe_diskon"] = "none";
         data["rules"][0]["diskon_value"] = nullptr;
         return save_promo(data);
       },
       no_bonus},
  };
  for (const SaveCase& c : cases) {
    SCOPED_TRACE(c.what);
    RecordsWithoutRows& t = *this;
    db::Db db = app_.open();
    // The cases share one database, so each starts by clearing what the last one left, rows that
    // refer to others first. SQLite keeps the highest id used in sqlite_sequence even after a
    // delete; dropping those entries makes the next promotion and rule 1 again, and a seq of 1
    // makes the next product 2.
    db.exec(
        "DELETE FROM promo_bonuses; DELETE FROM promo_rules; DELETE FROM promos;"
        "DELETE FROM data_produk WHERE id_produk != 1;"
        "DELETE FROM sqlite_sequence WHERE name IN ('promos', 'promo_rules', 'promo_bonuses');"
        "UPDATE sqlite_sequence SET seq = 1 WHERE name = 'data_produk'");
    if (!c.stored.empty()) db.exec(c.stored);
    std::optional<std::pair<std::string, Json>> before;
    // Must be read before the save, as it is the state the rows are compared with afterwards.
    if (c.read) before = c.read(t);
    auto [name, args] = c.save(t);
    Reply saved = call(name, args);
    if (c.refused) {
      EXPECT_FALSE(saved.ok) << saved.body;
      EXPECT_EQ(saved.body, *c.refused);
      continue;
    }
    EXPECT_TRUE(saved.ok) << saved.body;
    // After a failed save there is nothing worth reading back, so the loop goes on to the next
    // case.
    if (!saved.ok) continue;
    auto after = c.read(t);
    // Promotions send their name as nama and products as nama_produk. Finding the new name shows
    // the save took effect, so the unchanged rows below are not just those of a save that did
    // nothing.
    EXPECT_EQ(after.first, args["data"].contains("nama") ? args["data"]["nama"] : args["data"]["nama_produk"]);
    EXPECT_EQ(after.second, before->second);
  }
}

}  // namespace
}  // namespace orven::db
