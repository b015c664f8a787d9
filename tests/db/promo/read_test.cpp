/*
 * Runs the promotion list, the detail of one promotion and the product search of the form, and
 * compares what they answer. Some rows are written by SQL, to hold values or gaps that a save
 * would not produce, while others come from a normal save. Answers are compared as lists of names,
 * where order counts, or as the whole JSON text, where the order of keys and the form of numbers
 * count as well. The last test also asks SQLite for the query plans of the two search statements.
 */
#include <fmt/format.h>

#include "db/promo.h"
#include "db/promo/promo_fixture.h"
#include "db/promo/promo_internal.h"
#include "test_support/test_db.h"

namespace orven::db {
namespace {

using test::kBox;
using test::kPcs;

class PromoRead : public test::PromoTest {
 protected:
  // Writes the row directly, so the code keeps its spelling and the promotion has no rules;
  // columns not named here take the table's defaults.
  void add_promo(const std::string& kode, const std::string& nama, int prioritas, int active) {
    db::Db db = app_.open();
    db.query("INSERT INTO promos (kode, nama, prioritas, is_active) VALUES (?1, ?2, ?3, ?4)")
        .bind_all(kode, nama, prioritas, active)
        .run();
  }
  // Names come back in the order of the answer, so comparing them checks the sorting together with
  // the filter.
  std::vector<std::string> listed(const std::string& search, const std::string& status) {
    auto r = run("db_get_promos", {{"search", search}, {"filterStatus", status}});
    EXPECT_TRUE(r.ok()) << r.error();
    std::vector<std::string> names;
    if (r) {
      for (const Json& row : *r) names.push_back(row["nama"].get<std::string>());
    }
    return names;
  }
  std::vector<std::string> found(const std::string& search) {
    auto r = run("db_search_produk_promo", {{"search", search}});
    EXPECT_TRUE(r.ok()) << r.error();
    std::vector<std::string> names;
    if (r) {
      for (const Json& row : *r) names.push_back(row["nama_produk"].get<std::string>());
    }
    return names;
  }
};

TEST_F(PromoRead, TheListFiltersByFlagOnlyForExactlyOneOrZero) {
  add_promo("PRM-000001", "Aktif", 1, 1);
  add_promo("PRM-000002", "Mati", 1, 0);
  // Both rows have priority 1, so the name alone puts Aktif before Mati.
  const std::vector<std::string> both = {"Aktif", "Mati"};
  struct Case {
    std::string status;
    std::vector<std::string> names;
  };
  // The status is matched as exact text: " 1" with its blank filters nothing, although the search
  // text is trimmed.
  for (const Case& c :
       std::vector<Case>{{"", both}, {"1", {"Aktif"}}, {"0", {"Mati"}}, {" 1", both}, {"2", both}, {"aktif", both}}) {
    EXPECT_EQ(listed("", c.status), c.names) << '"' << c.status << '"';
  }
  // The search is parameter 1 and the flag parameter 2; both apply.
  EXPECT_EQ(listed(" prm-000002 ", "0"), std::vector<std::string>{"Mati"});
  // The search alone would find Mati, but its flag is 0, so asking for active rows leaves nothing.
  EXPECT_EQ(listed("prm-000002", "1"), std::vector<std::string>{});
  EXPECT_EQ(listed(" \t", ""), both);
}

TEST_F(PromoRead, TheListRunsByPriorityThenNameBytesAndTakesWildcards) {
  add_promo("B", "beta", 1, 1);
  add_promo("C", "Gamma", 2, 1);
  add_promo("A", "Alpha", 1, 1);
  add_promo("D", "alpha", 1, 0);
  add_promo("E", "50%", 3, 1);
  // Priority comes first: 50% has priority 3 and ends the list, though its name would sort first.
  // Within priority 1 the order is by bytes, so capital A (65) precedes small a (97).
  EXPECT_EQ(listed("", ""), (std::vector<std::string>{"Alpha", "alpha", "beta", "Gamma", "50%"}));
  // An underscore stands for any one character in LIKE, so all five rows match although none
  // contains one.
  EXPECT_EQ(listed("_", ""), (std::vector<std::string>{"Alpha", "alpha", "beta", "Gamma", "50%"}));
  // Taken literally, the percent sign would find only "50%"; as a wildcard it finds every row, and
  // the flag then drops the inactive alpha.
  EXPECT_EQ(listed("%", "1"), (std::vector<std::string>{"Alpha", "beta", "Gamma", "50%"}));
  EXPECT_EQ(listed("ALP", ""), (std::vector<std::string>{"Alpha", "alpha"}));

  // None of the codes A to E starts with PRM-, so this save gets number 1.
  std::int64_t id = saved(buy_get("Dengan aturan"));
  auto r = run("db_get_promos", {{"search", "Dengan"}, {"filterStatus", ""}});
  ASSERT_TRUE(r.ok());
  // The two times depend on the clock and are read back from the row; everything else is fixed
  // text, including the nulls for the open period.
  EXPECT_EQ(r->dump(),
            fmt::format(
                R"([{{"id":{},"kode":"PRM-000001","nama":"Dengan aturan","tipe":"buy_get","prioritas":1,)"
                R"("start_at":null,"end_at":null,"is_active":1,"rules_count":1,"created_at":"{}","updated_at":"{}"}}])",
                id, rows("SELECT created_at FROM promos WHERE kode = 'PRM-000001'")[0],
                rows("SELECT updated_at FROM promos WHERE kode = 'PRM-000001'")[0]));
}

TEST_F(PromoRead, TheDetailNamesItsRowsAndWritesRealsAsReals) {
  Json d = buy_get("Lengkap");
  d["start_at"] = "2024-05-01";
  d["rules"][0]["bonuses"].push_back(bonus(kopi_, kBox, 2));
  d["rules"][0]["bonuses"][1]["harga_tebus"] = 1500.5;
  // The second rule and its bonus both name Teh Manis, so deleting that product below touches a
  // rule as well as bonuses.
  d["rules"].push_back(rule(teh_, kPcs, {bonus(teh_, kPcs)}));
  std::int64_t id = saved(d);
  // A price stored as an integer, a product and a unit that are gone.
  exec("UPDATE promo_bonuses SET harga_tebus = 5000 WHERE id = 1");
  // Unit rows go before the product they belong to. The rules and bonuses keep the product's id,
  // which then leads to no name.
  exec(fmt::format(
      "DELETE FROM data_produk_satuan WHERE id_produk = {0}; DELETE FROM data_produk WHERE id_produk = {0}", teh_));
  Json det = detail(id);
  const std::string stamps =
      fmt::format(R"("created_at":"{0}","updated_at":"{0}")", rows("SELECT created_at FROM promos")[0]);
  // Rows whose product is gone stay in the answer with an empty name. The price set to 5000 must
  // be written as 5000.0, while a price never given stays null.
  EXPECT_EQ(det.dump(),
            fmt::format(R"({{"id":{0},"kode":"PRM-000001","nama":"Lengkap","tipe":"buy_get","prioritas":1,)"
                        R"("start_at":"2024-05-01 00:00:00","end_at":null,"is_active":1,{3},"rules":[)"
                        R"({{"id":1,"id_produk":{1},"nama_produk":"Kopi Susu","id_satuan":1,"nama_satuan":"PCS",)"
                        R"("beli_qty":2,"tipe_diskon":"none","diskon_value":null,"bonuses":[)"
                        R"({{"id":1,"id_produk":{2},"nama_produk":"","id_satuan":1,"nama_satuan":"PCS",)"
                        R"("bonus_qty":1,"harga_tebus":5000.0,"is_multiple":1}},)"
                        R"({{"id":2,"id_produk":{1},"nama_produk":"Kopi Susu","id_satuan":2,"nama_satuan":"BOX",)"
                        R"("bonus_qty":2,"harga_tebus":1500.5,"is_multiple":1}}]}},)"
                        R"({{"id":2,"id_produk":{2},"nama_produk":"","id_satuan":1,"nama_satuan":"PCS",)"
                        R"("beli_qty":2,"tipe_diskon":"none","diskon_value":null,"bonuses":[)"
                        R"({{"id":3,"id_produk":{2},"nama_produk":"","id_satuan":1,"nama_satuan":"PCS",)"
                        R"("bonus_qty":1,"harga_tebus":null,"is_multiple":1}}]}}]}})",
                        id, kopi_, teh_, stamps));
  // No unit has id 77; the rule must still be answered, with an empty unit name.
  exec("UPDATE promo_rules SET id_satuan = 77 WHERE id = 1");
  EXPECT_EQ(detail(id)["rules"][0]["nama_satuan"], "");
  EXPECT_EQ(refusal("db_get_promo_detail", {{"promoId", 999}}), "Query returned no rows");
  exec("INSERT INTO promos (kode, nama) VALUES ('KOSONG', 'Tanpa aturan')");
  // The promotion inserted by SQL takes the next id after the saved one. Without rules it answers
  // an empty array, not null.
  EXPECT_EQ(detail(id + 1)["rules"], Json::array());
}

TEST_F(PromoRead, AStoredValueTheRecordCannotHoldFailsTheWholeRead) {
  saved(buy_get());
  // This is 2 to the power 32, one more than 32 unsigned bits can hold. Cut to 32 bits it would
  // read as 0, so the read has to refuse it.
  exec("UPDATE promos SET prioritas = 4294967296");
  EXPECT_EQ(refusal("db_get_promos", {{"search", ""}, {"filterStatus", ""}}),
            "Integer 4294967296 out of range at index: 4, name: prioritas");
  EXPECT_EQ(refusal("db_get_promo_detail", {{"promoId", 1}}),
            "Integer 4294967296 out of range at index: 4, name: prioritas");
  // The priority is repaired in the same statement, so the next refusal can only come from
  // updated_at. Its index counts from 0 in the list's order: id is 0, prioritas 4 and updated_at
  // 10.
  exec("UPDATE promos SET prioritas = 1, updated_at = NULL");
  EXPECT_EQ(refusal("db_get_promos", {{"search", ""}, {"filterStatus", ""}}),
            "Invalid column type Null at index: 10, name: updated_at");
  // The broken row is still stored, yet the message names the argument, as arguments are decoded
  // before the table is read.
  EXPECT_EQ(refusal("db_get_promos", {{"search", 5}, {"filterStatus", ""}}),
            "invalid args `search` for command `db_get_promos`: invalid type: integer `5`, expected a string");
  EXPECT_EQ(refusal("db_get_promos", {{"search", ""}}),
            "invalid args `filterStatus` for command `db_get_promos`: command db_get_promos missing required key "
            "filterStatus");
}

TEST_F(PromoRead, TheProductSearchAnswersActiveProductsOnceWithAllTheirUnits) {
  exec(fmt::format("UPDATE data_produk_satuan SET kode_produk = '8991234' WHERE id_produk = {} AND id_satuan = 2",
                   kopi_));
  // Both units now have a code containing 899123. The product matches through two unit rows and
  // must still come once, with its units ordered by size, 1 before 10.
  exec(fmt::format("UPDATE data_produk_satuan SET kode_produk = '8991235' WHERE id_produk = {} AND id_satuan = 1",
                   kopi_));
  auto r = run("db_search_produk_promo", {{"search", " 899123 "}});
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->dump(), fmt::format(R"([{{"id_produk":{},"kode_produk":"KP-1","nama_produk":"Kopi Susu","units":[)"
                                   R"({{"id_satuan":1,"nama_satuan":"PCS","konversi":1,"harga_jual":5000}},)"
                                   R"({{"id_satuan":2,"nama_satuan":"BOX","konversi":10,"harga_jual":48000}}]}}])",
                                   kopi_));
  // Inactive products never come, whatever matches; a product without units
  // comes with none; small letters find capitals.
  EXPECT_EQ(found("gula"), std::vector<std::string>{});
  EXPECT_EQ(found("GL-1"), std::vector<std::string>{});
  exec("INSERT INTO data_produk (kode_produk, nama_produk) VALUES ('X-1', 'Air Mineral')");
  EXPECT_EQ(run("db_search_produk_promo", {{"search", "air"}})->at(0).at("units"), Json::array());
  EXPECT_EQ(found("_"), (std::vector<std::string>{"Air Mineral", "Kopi Susu", "Teh Manis"}));
  // NULL size and price read as 1 and 0; equal sizes by name; a unit without its name row is left out.
  exec(fmt::format(
      "PRAGMA foreign_keys = OFF; INSERT INTO data_produk_satuan (id_produk, id_satuan, konversi, harga_jual) VALUES "
      "({0}, 3, 1, NULL), ({0}, 88, 1, 1)",
      teh_));
  // Both units of Teh Manis now read as size 1. PCS is expected ahead of DUS, which fits SQLite's
  // ascending order, where a stored NULL comes before 1.
  exec(fmt::format("UPDATE data_produk_satuan SET konversi = NULL WHERE id_produk = {} AND id_satuan = 1", teh_));
  EXPECT_EQ(run("db_search_produk_promo", {{"search", "Teh"}})->at(0).at("units").dump(),
            R"([{"id_satuan":1,"nama_satuan":"PCS","konversi":1,"harga_jual":3000},)"
            R"({"id_satuan":3,"nama_satuan":"DUS","konversi":1,"harga_jual":0}])");
}

TEST_F(PromoRead, TheProductSearchKeepsTheFirstTwentyByNameInOnePass) {
  {
    db::Db db = app_.open();
    // Added from 25 down to 1, so the order of insertion is the reverse of the order by name;
    // taking the first twenty rows unsorted would give the wrong ones. Two digits keep text order
    // equal to number order.
    for (int i = 25; i >= 1; --i) test::add_product(db, fmt::format("SR-{:02}", i), fmt::format("Sirup {:02}", i), 0);
  }
  std::vector<std::string> expected;
  for (int i = 1; i <= 20; ++i) expected.push_back(fmt::format("Sirup {:02}", i));
  EXPECT_EQ(found("sirup"), expected);

  // A blank search reads the first products along the name index; a typed
  // one reads the products once and the unit codes once, sorting only the
  // matches.
  db::Db db = app_.open();
  test::carry_planner_statistics(db);
  auto plan_of = [&](std::string_view sql) {
    std::string plan;
    // Column 3 of EXPLAIN QUERY PLAN holds the readable step. Each step ends with a line break,
    // which lets the check for "SCAN p\n" match a scan that uses no index.
    auto q = db.query_uncached("EXPLAIN QUERY PLAN " + std::string(sql));
    while (q.step()) plan += q.text(3) + "\n";
    return plan;
  };
  std::string first = plan_of(promo_detail::kSelectFirstPromoProducts);
  // The name index, or the one of active products by name.
  EXPECT_TRUE(first.find("idx_produk_nama") != std::string::npos ||
              first.find("idx_produk_aktif_nama") != std::string::npos)
      << first;
  // SQLite reports a temporary B-tree when it has to sort. Its absence shows that the index
  // already delivers the names in order.
  EXPECT_EQ(first.find("TEMP B-TREE"), std::string::npos) << first;
  std::string typed = plan_of(promo_detail::kSelectPromoProducts);
  // The products are read once: the table, or the active ones through a
  // status index.
  EXPECT_TRUE(typed.find("SCAN p\n") != std::string::npos ||
              typed.find("SEARCH p USING INDEX idx_produk_aktif_") != std::string::npos)
      << typed;
  // A list subquery is worked out once and then looked up, whereas a correlated one would run
  // again for each product.
  EXPECT_NE(typed.find("LIST SUBQUERY"), std::string::npos) << typed;
  EXPECT_EQ(typed.find("CORRELATED"), std::string::npos) << typed;
  EXPECT_EQ(found("  "), found(""));
  // A wildcard that matches everything must give the same products in the same order as a blank
  // search.
  EXPECT_EQ(found("%"), found(""));
}

}  // namespace
}  // namespace orven::db
