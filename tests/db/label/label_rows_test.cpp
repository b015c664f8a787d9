/*
 * Checks the rows offered for printing labels, one for each unit of a product, chosen either by a
 * search text or by a list of product ids. The helpers product() and unit() insert the catalogue,
 * rows() sends the request through the db_label_rows command and names() reduces the answer to
 * short texts whose order can be compared. Other tests go around the command: one calls
 * query_label_rows() with a broken data folder, one inspects the query plan, and the last goes
 * through the dispatcher, where the user's role matters.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <numeric>
#include <optional>
#include <string>
#include <vector>

#include "app/command_table.h"
#include "app/dispatcher.h"
#include "db/label.h"
#include "db/master_fixture.h"
#include "test_support/test_db.h"

namespace orven::db {
namespace {

class LabelRows : public test::MasterTest {
 protected:
  // Unit 1, which the rows show as PCS, is not inserted here because the base fixture already has
  // it.
  LabelRows() {
    db_.exec("INSERT INTO data_satuan (id_satuan, nama_satuan) VALUES (2, 'DUS'), (3, 'PAK')");
    db_.exec("INSERT INTO kategori (id_kategori, nama_kategori) VALUES (1, 'Minuman')");
  }

  // Returns the new id, which unit() needs. A product without units has no satuan to show, so
  // tests add at least one.
  std::int64_t product(const std::string& kode, const std::string& nama, std::optional<std::string> merk = {},
                       bool active = true, std::optional<std::int64_t> kategori = 1, std::int64_t stok = 0) {
    db_.query(
           "INSERT INTO data_produk (id_kategori, kode_produk, nama_produk, merk, is_active, stok_dasar) "
           "VALUES (?1, ?2, ?3, ?4, ?5, ?6)")
        .bind_all(kategori, kode, nama, merk, std::int64_t{active ? 1 : 0}, stok)
        .run();
    return db_.last_insert_id();
  }
  // The optional parameters let a test store NULL, which differs from leaving them at their
  // defaults of 1, 1,000 and 0.
  void unit(std::int64_t id_produk, std::int64_t id_satuan, std::optional<std::string> barcode = {},
            std::optional<std::int64_t> konversi = 1, std::optional<std::int64_t> harga = 1000,
            std::optional<double> diskon = 0.0) {
    db_.query(
           "INSERT INTO data_produk_satuan (id_produk, id_satuan, kode_produk, konversi, harga_jual, diskon) "
           "VALUES (?1, ?2, ?3, ?4, ?5, ?6)")
        .bind_all(id_produk, id_satuan, barcode, konversi, harga, diskon)
        .run();
  }

  // Absent values are sent as explicit nulls, so both keys are present in each request.
  Result<Json> rows(std::optional<std::string> search, std::optional<std::vector<std::int64_t>> ids = {}) {
    Json args = Json::object();
    args["search"] = search ? Json(*search) : Json(nullptr);
    args["ids"] = ids ? Json(*ids) : Json(nullptr);
    return fixture_.run("db_label_rows", args);
  }

  // "nama/satuan" of every answered row, in order.
  std::vector<std::string> names(const Result<Json>& answer) {
    // A failed answer is reported here and becomes an empty list, so a test that expects no rows
    // still fails on an error.
    EXPECT_TRUE(answer.ok()) << answer.error();
    std::vector<std::string> out;
    if (!answer) return out;
    for (const Json& r : *answer) out.push_back(r["nama"].get<std::string>() + "/" + r["satuan"].get<std::string>());
    return out;
  }
};

TEST_F(LabelRows, ShortSearchesAnswerNothingWithoutOpeningTheDatabase) {
  // A data folder that is a plain file: any attempt to open pos.db would fail.
  auto blocker = fixture_.dir().path() / "bukan-folder";
  // The temporary stream closes at the end of this statement, so the file exists before the first
  // query.
  std::ofstream(blocker) << "x";
  const CommandContext nowhere{AppHandle{blocker}, {}, {}};
  const std::vector<std::int64_t> none;
  // Length is counted after trimming and in characters, not bytes. The fourth text is one accented
  // letter of two bytes between two Unicode spaces, so it is still too short.
  for (const char* search : {"", "a", "  a  ", "\u3000\u00e9\u2003", "\t\n"}) {
    auto answer = query_label_rows(nowhere, search, none);
    ASSERT_TRUE(answer.ok()) << search << ": " << answer.error();
    EXPECT_EQ(*answer, Json::array()) << search;
  }
  // Two characters do reach the database, and its error is the answer.
  EXPECT_FALSE(query_label_rows(nowhere, "ab", none).ok());
}

TEST_F(LabelRows, ASearchMatchesNameCodeBrandOrBarcodeInAnyAsciiCase) {
  std::int64_t kopi = product("KP-01", "Kopi Susu", "Kapal");
  unit(kopi, 1, "8991");
  unit(kopi, 2, "8992", 12);
  std::int64_t teh = product("TH-01", "Teh Manis", "Sosro");
  unit(teh, 1, "7771");
  unit(teh, 3, "ABC-xyz", 6);
  std::int64_t off = product("KP-02", "Kopi Lama", "Kapal", false);
  unit(off, 1);

  // A match on the product's name, code or brand brings all of its units. "Kopi Lama" has the same
  // word and brand but is inactive, so it stays out.
  EXPECT_EQ(names(rows("KOPI")), (std::vector<std::string>{"Kopi Susu/PCS", "Kopi Susu/DUS"}));
  EXPECT_EQ(names(rows("th-0")), (std::vector<std::string>{"Teh Manis/PCS", "Teh Manis/PAK"}));
  EXPECT_EQ(names(rows("sOsRo")), (std::vector<std::string>{"Teh Manis/PCS", "Teh Manis/PAK"}));
  // A unit barcode finds only that unit.
  EXPECT_EQ(names(rows(" abc-X ")), (std::vector<std::string>{"Teh Manis/PAK"}));
  EXPECT_EQ(names(rows("8992")), (std::vector<std::string>{"Kopi Susu/DUS"}));
}

TEST_F(LabelRows, WildcardAndEscapeCharactersMatchLiterally) {
  // Each name has a near twin that a careless pattern would also find: with a live percent sign
  // "50%" would match "Diskon 500 Gula", and with a live underscore "g_t" would match
  // "Tepung-Terigu".
  const char* names_[] = {"Diskon 50% Gula", "Diskon 500 Gula", "Tepung_Terigu", "Tepung-Terigu",
                          "Promo!Hemat",     "Promo Hemat",     "Aa!%Bb",        "Aa!!Bb"};
  int n = 0;
  // The codes K1 to K8 contain none of the search texts, so a hit can come only from the name.
  for (const char* name : names_) unit(product("K" + std::to_string(++n), name), 1);
  const std::pair<const char*, std::vector<std::string>> cases[] = {
      {"50%", {"Diskon 50% Gula/PCS"}}, {"g_t", {"Tepung_Terigu/PCS"}}, {"o!h", {"Promo!Hemat/PCS"}},
      {"!%", {"Aa!%Bb/PCS"}},           {"!!", {"Aa!!Bb/PCS"}},
  };
  for (const auto& [search, expected] : cases) EXPECT_EQ(names(rows(search)), expected) << search;
}

TEST_F(LabelRows, IdsGiveEveryUnitOfThoseProductsInactiveTooAndIgnoreTheSearch) {
  std::int64_t zeta = product("Z1", "zeta Roti", {}, false);
  unit(zeta, 2, {}, 10);
  unit(zeta, 1, {}, 1);
  std::int64_t alpha = product("A1", "Alpha Susu");
  unit(alpha, 3, {}, 24);
  unit(alpha, 1, {}, 1);
  std::int64_t other = product("O1", "Beta Lain");
  unit(other, 1);
  // The ids are given with zeta first and the larger units were inserted first, yet the rows come
  // sorted by name and then from the smaller unit to the larger. The search text matches nothing
  // and has no effect.
  EXPECT_EQ(names(rows("tidak ada", std::vector<std::int64_t>{zeta, alpha})),
            (std::vector<std::string>{"Alpha Susu/PCS", "Alpha Susu/PAK", "zeta Roti/PCS", "zeta Roti/DUS"}));
  // An empty list behaves as none: the search decides.
  EXPECT_EQ(names(rows("beta", std::vector<std::int64_t>{})), (std::vector<std::string>{"Beta Lain/PCS"}));
  // The inactive product just listed by its id cannot be found by searching.
  EXPECT_EQ(names(rows("roti")), std::vector<std::string>{});
}

TEST_F(LabelRows, OnlyTheFirst200IdsCountAndAtMost300RowsAnswer) {
  std::vector<std::int64_t> ids;
  for (int i = 0; i < 201; ++i) {
    // Starting at 1000 keeps four digits in each name, so sorting as text gives the same order as
    // sorting by number.
    std::int64_t id = product("ID" + std::to_string(i), "Barang " + std::to_string(1000 + i));
    unit(id, 1);
    ids.push_back(id);
  }
  // With one unit per product, 201 ids would give 201 rows. The last id is dropped, which the loop
  // below confirms by looking for it.
  auto first_200 = rows(std::nullopt, ids);
  ASSERT_TRUE(first_200.ok()) << first_200.error();
  EXPECT_EQ(first_200->size(), 200u);
  for (const Json& r : *first_200) EXPECT_NE(r["id_produk"], ids.back());

  // Brings the catalogue to 301 matching products, one more than a search may answer. The list
  // ends at 1000 + 299 = 1299, and "Barang 1300" is cut off.
  for (int i = 201; i < 301; ++i) unit(product("ID" + std::to_string(i), "Barang " + std::to_string(1000 + i)), 1);
  auto searched = rows("barang");
  ASSERT_TRUE(searched.ok()) << searched.error();
  ASSERT_EQ(searched->size(), 300u);
  EXPECT_EQ((*searched)[0]["nama"], "Barang 1000");
  EXPECT_EQ((*searched)[299]["nama"], "Barang 1299");
}

TEST_F(LabelRows, RowsCarryTheirFieldsInOrderWithNullsReplaced) {
  std::int64_t full = product("KODE-1", "Kopi Susu", "Kapal", true, 1, 25);
  unit(full, 2, "899123", 12, 15000, 12.5);
  // No brand, no category, and a unit whose barcode, conversion, price and discount are all NULL.
  std::int64_t bare = product("KODE-2", "Kopi Tanpa", std::nullopt, true, std::nullopt, 0);
  unit(bare, 1, std::nullopt, std::nullopt, std::nullopt, std::nullopt);

  auto answer = rows("kopi");
  ASSERT_TRUE(answer.ok()) << answer.error();
  ASSERT_EQ(answer->size(), 2u);
  // Comparing the dumped text also checks the order of the keys and the number types, which
  // comparing values one by one would miss.
  EXPECT_EQ(answer->at(0).dump(), Json({{"id_produk", full},
                                        {"id_satuan", 2},
                                        {"nama", "Kopi Susu"},
                                        {"kode_induk", "KODE-1"},
                                        {"kode_satuan", "899123"},
                                        {"merk", "Kapal"},
                                        {"satuan", "DUS"},
                                        {"konversi", 12},
                                        {"harga_jual", 15000},
                                        {"diskon", 12.5},
                                        {"stok_dasar", 25},
                                        {"kategori", "Minuman"}})
                                      .dump());
  // Missing texts become empty strings, a missing conversion becomes 1 and a missing price 0. The
  // discount has to be written as 0.0, because an integer 0 would dump differently.
  EXPECT_EQ(answer->at(1).dump(), Json({{"id_produk", bare},
                                        {"id_satuan", 1},
                                        {"nama", "Kopi Tanpa"},
                                        {"kode_induk", "KODE-2"},
                                        {"kode_satuan", ""},
                                        {"merk", ""},
                                        {"satuan", "PCS"},
                                        {"konversi", 1},
                                        {"harga_jual", 0},
                                        {"diskon", 0.0},
                                        {"stok_dasar", 0},
                                        {"kategori", ""}})
                                      .dump());
  // An integer discount still arrives as a real number.
  db_.exec("UPDATE data_produk_satuan SET diskon = 10");
  EXPECT_TRUE(rows("kopi")->at(0)["diskon"].is_number_float());
}

// The contains search cannot use an index for its LIKE, so one table is read
// whole; every join must still go through a key or an index.
TEST_F(LabelRows, SearchAndIdFormsUseTheirIndexes) {
  // A shop's share of categories: with one, scanning it beats any key.
  db_.exec(
      "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < 40) "
      "INSERT INTO kategori (nama_kategori) SELECT 'Kategori ' || x FROM n");
  // SQLite's planner weighs its choices by table statistics, so the plan is examined with these in
  // place and not on guesses about a nearly empty database.
  test::carry_planner_statistics(db_);
  auto plan = [&](const LabelRowsRequest& request) {
    // Explaining a statement does not run it, so its parameters can stay unbound. The readable
    // description of each step is in the fourth column, index 3.
    auto q = db_.query("EXPLAIN QUERY PLAN " + label_rows_sql(request));
    std::vector<std::string> details;
    while (q.step()) details.push_back(q.text(3));
    return details;
  };
  // SQLite describes a step as SCAN when it walks through a whole table or index, and as SEARCH
  // when it goes to the rows through a key.
  auto scans = [](const std::vector<std::string>& details) {
    return std::count_if(details.begin(), details.end(), [](const std::string& d) { return d.starts_with("SCAN"); });
  };
  auto mentions = [](const std::vector<std::string>& details, const std::string& part) {
    return std::any_of(details.begin(), details.end(),
                       [&](const std::string& d) { return d.find(part) != std::string::npos; });
  };
  // With ids given, products must be reached by primary key and their units through the index on
  // the product, with no table read whole.
  auto by_id = plan(LabelRowsRequest{{7, 9}, ""});
  EXPECT_EQ(scans(by_id), 0) << testing::PrintToString(by_id);
  EXPECT_TRUE(mentions(by_id, "SEARCH p USING INTEGER PRIMARY KEY")) << testing::PrintToString(by_id);
  EXPECT_TRUE(mentions(by_id, "SEARCH ps USING INDEX idx_ps_produk")) << testing::PrintToString(by_id);

  auto search = plan(LabelRowsRequest{{}, "kopi"});
  // One scan is the upper limit, not a requirement, so a plan that manages without one passes too.
  EXPECT_LE(scans(search), 1) << testing::PrintToString(search);
}

TEST_F(LabelRows, OnlyAnAdminMayAsk) {
  unit(product("K1", "Kopi"), 1);
  // The dispatcher holds a pointer to the tickets, so they are declared first and outlive it.
  app::ActorTickets tickets(std::vector<std::uint8_t>(32, 7));
  app::Dispatcher dispatcher(app::command_table(), fixture_.context(), &tickets);
  // The arguments are the same on each call and only the ticket's user changes, so a different
  // answer can come only from who is asking.
  auto call = [&](std::int64_t user) {
    app::Call c{"db_label_rows", Json{{"search", "kopi"}, {"ids", nullptr}}, std::nullopt};
    c.actor_ticket = fixture_.ticket(tickets, user);
    return dispatcher.call(std::move(c));
  };
  // On a refusal the body holds the message itself.
  EXPECT_EQ(call(test::kKasir).body, "Aksi ini hanya untuk Admin");
  auto admin = call(test::kAdmin);
  EXPECT_TRUE(admin.ok) << admin.body;
}

}  // namespace
}  // namespace orven::db
