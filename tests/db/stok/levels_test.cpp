/*
 * Checks the paged stock list, the low-stock list and the setting that gives the latter its
 * minimum, all through the commands a client would send. The fixture writes five products that
 * differ in stock sign, name case, category, unit and active flag, and list() and menipis() run
 * the two reads on them. The minimum lives in sync_metadata under cfg.stok_minimum:
 * db_set_stok_minimum writes it and db_get_stok_menipis reads it back, so the tests either set it
 * by command or plant raw text there. The last test holds the three commands to the same admin
 * rule.
 */
#include <gtest/gtest.h>

#include <limits>

#include "db/stok/stok_fixture.h"

namespace orven::db {
namespace {

class StokLevels : public test::StokTest {
 protected:
  // The order of creation matters: the expected JSON below names these products by ids 1 to 4. The
  // inactive fifth one, with stock 1, would match the search for "gula" and fall under a minimum
  // of 5, so it shows up at once if a query forgets the active flag.
  StokLevels() {
    gula_ = product("G-01", "Gula Pasir", 12);
    merah_ = product("G-02", "gula merah", -2, {test::UnitPrices{2, 12}, test::UnitPrices{1, 1}});
    beras_ = product("B-01", "Beras", 0);
    db_.query("UPDATE data_produk SET id_kategori = NULL WHERE id_produk = ?1").bind_all(beras_).run();
    kopi_ = product("K_01", "Kopi", 5, {});
    std::int64_t batu = product("G-03", "Gula Batu", 1);
    db_.query("UPDATE data_produk SET is_active = 0 WHERE id_produk = ?1").bind_all(batu).run();
  }

  // The category is passed as Json so that a case can send either null, for no filter, or an id. A
  // failed call is recorded and gives a null Json, which lets the caller carry on to its own
  // comparisons.
  Json list(const std::string& search, Json kategori, std::int64_t page, std::int64_t limit) {
    auto r = run(
        "db_get_stok_list",
        {{"actorId", test::kAdmin}, {"search", search}, {"idKategori", kategori}, {"page", page}, {"limit", limit}});
    EXPECT_TRUE(r) << (r ? "" : r.error());
    return r ? *r : Json();
  }

  Json menipis(std::int64_t limit) {
    auto r = run("db_get_stok_menipis", {{"actorId", test::kAdmin}, {"limit", limit}});
    EXPECT_TRUE(r) << (r ? "" : r.error());
    return r ? *r : Json();
  }

  std::int64_t gula_ = 0, merah_ = 0, beras_ = 0, kopi_ = 0;
};

// Names are ordered without regard to case: "gula merah" stands before "Gula Pasir", where a plain
// byte order would put it last, after "Kopi".
TEST_F(StokLevels, TheListAnswersActiveProductsWithBaseUnitAndCategory) {
  Json page = list("", nullptr, 1, 50);
  EXPECT_EQ(page, Json::parse(R"({"data":[)"
                              R"({"id_produk":3,"kode_produk":"B-01","nama_produk":"Beras","nama_kategori":null,)"
                              R"("stok_dasar":0,"nama_satuan_dasar":"PCS"},)"
                              R"({"id_produk":2,"kode_produk":"G-02","nama_produk":"gula merah",)"
                              R"("nama_kategori":"Sembako","stok_dasar":-2,"nama_satuan_dasar":"PCS"},)"
                              R"({"id_produk":1,"kode_produk":"G-01","nama_produk":"Gula Pasir",)"
                              R"("nama_kategori":"Sembako","stok_dasar":12,"nama_satuan_dasar":"PCS"},)"
                              R"({"id_produk":4,"kode_produk":"K_01","nama_produk":"Kopi",)"
                              R"("nama_kategori":"Sembako","stok_dasar":5,"nama_satuan_dasar":"-"}],"total":4})"));
}

TEST_F(StokLevels, SearchCategoryAndPagingFollowTheFilterRules) {
  struct Case {
    std::string search;
    Json kategori;
    std::int64_t page, limit;
    std::vector<std::string> kode;
    std::int64_t total;
  };
  // The total counts every match and not just the page: page 3 of 2 rows is past the end of 4
  // products, so it has no rows but still answers 4. The codes are compared in order, so each case
  // checks the sorting too.
  const Case cases[] = {
      {"   ", nullptr, 1, 50, {"B-01", "G-02", "G-01", "K_01"}, 4},  // blank search lists all
      {"GULA", nullptr, 1, 50, {"G-02", "G-01"}, 2},                 // ASCII case ignored, inactive left out
      {" g-0 ", nullptr, 1, 50, {"G-02", "G-01"}, 2},                // trimmed, code matches
      {"%", nullptr, 1, 50, {"B-01", "G-02", "G-01", "K_01"}, 4},    // "%" is a wildcard
      {"K_0", nullptr, 1, 50, {"K_01"}, 1},                          // "_" matches any one character
      {"G_0", nullptr, 1, 50, {"G-02", "G-01"}, 2},
      {"", 1, 1, 50, {"G-02", "G-01", "K_01"}, 3},  // category; the null one left out
      {"", 99, 1, 50, {}, 0},
      {"", nullptr, 1, 0, {"B-01"}, 4},  // limit below 1 gives one row
      {"", nullptr, 1, -5, {"B-01"}, 4},
      {"", nullptr, 2, 1, {"G-02"}, 4},
      {"", nullptr, 0, 2, {"B-01", "G-02"}, 4},  // page below 1 is the first
      {"", nullptr, -1, 2, {"B-01", "G-02"}, 4},
      {"", nullptr, 3, 2, {}, 4},
      {"", nullptr, std::numeric_limits<std::int64_t>::max(), 200, {}, 4},  // a huge page stays past the end
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("search '" + c.search + "' page " + std::to_string(c.page) + " limit " + std::to_string(c.limit));
    Json page = list(c.search, c.kategori, c.page, c.limit);
    std::vector<std::string> kode;
    for (const Json& row : page["data"]) kode.push_back(row["kode_produk"]);
    EXPECT_EQ(kode, c.kode);
    EXPECT_EQ(page["total"], c.total);
  }
}

// The names alternate between "Sama" and "sama", so ids rise through the whole page only if the
// two count as equal and ties go by id. A case-sensitive order would group one spelling first and
// the ids would fall back at the border.
TEST_F(StokLevels, LimitAbove200GivesPagesOf200AndEqualNamesComeById) {
  for (int i = 0; i < 205; ++i) product("X" + std::to_string(i), i % 2 ? "Sama" : "sama", 1);
  Json page = list("sama", nullptr, 1, 500);
  ASSERT_EQ(page["data"].size(), 200u);
  EXPECT_EQ(page["total"], 205);
  for (std::size_t i = 1; i < page["data"].size(); ++i) {
    EXPECT_LT(page["data"][i - 1]["id_produk"].get<std::int64_t>(), page["data"][i]["id_produk"].get<std::int64_t>());
  }
}

TEST_F(StokLevels, TheStoredMinimumSwitchesTheLowStockListOnlyWhenItIsAWholeNumberAboveZero) {
  struct Case {
    std::optional<std::string> stored;
    std::int64_t minimum;
  };
  // Blanks around the number and a leading plus are accepted, so " +7 " gives 7. A decimal point,
  // a sign without digits and a number too large for 64 bits all count as no minimum, as does a
  // missing row.
  const Case cases[] = {{std::nullopt, 0}, {"abc", 0}, {"0", 0},     {"-3", 0},  {" +7 ", 7},
                        {"7.0", 0},        {"+", 0},   {"1.000", 0}, {"12", 12}, {"99999999999999999999", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored.value_or("(none)"));
    // Each case starts without a stored value, and the text is then inserted directly, because
    // db_set_stok_minimum takes a number and couldn't store most of these.
    db_.exec("DELETE FROM sync_metadata");
    if (c.stored) {
      db_.query("INSERT INTO sync_metadata (key, value) VALUES ('cfg.stok_minimum', ?1)").bind_all(*c.stored).run();
    }
    Json r = menipis(10);
    EXPECT_EQ(r["minimum"], c.minimum);
    // The fixture has products with stock 0 and -2, so an empty list here proves that 0 turns the
    // list off and isn't used as a threshold.
    if (c.minimum == 0) {
      EXPECT_EQ(r, Json::parse(R"({"minimum":0,"total":0,"items":[]})"));
    }
  }
}

// The minimum itself is included: with 5, stocks -2, 0 and 5 are listed and 12 is not.
TEST_F(StokLevels, LowStockListsActiveProductsAtOrBelowTheMinimumLowestFirst) {
  ASSERT_TRUE(run("db_set_stok_minimum", {{"actorId", test::kAdmin}, {"nilai", 5}}));
  Json r = menipis(10);
  EXPECT_EQ(r, Json::parse(R"({"minimum":5,"total":3,"items":[)"
                           R"({"id_produk":2,"kode_produk":"G-02","nama_produk":"gula merah","stok_dasar":-2,)"
                           R"("nama_satuan_dasar":"PCS"},)"
                           R"({"id_produk":3,"kode_produk":"B-01","nama_produk":"Beras","stok_dasar":0,)"
                           R"("nama_satuan_dasar":"PCS"},)"
                           R"({"id_produk":4,"kode_produk":"K_01","nama_produk":"Kopi","stok_dasar":5,)"
                           R"("nama_satuan_dasar":"-"}]})"));
  // A limit of 0 is raised to one row, the lowest stock, while the total still counts all three.
  Json one = menipis(0);
  EXPECT_EQ(one["total"], 3);
  ASSERT_EQ(one["items"].size(), 1u);
  EXPECT_EQ(one["items"][0]["stok_dasar"], -2);
}

TEST_F(StokLevels, SettingTheMinimumStoresItAndAuditsOnlyAcceptedValues) {
  auto set = [&](std::int64_t nilai) {
    return run("db_set_stok_minimum", {{"actorId", test::kAdmin}, {"nilai", nilai}});
  };
  // Both ends of the accepted range, 0 and 1,000,000,000; the loop below tries the first value
  // outside each end.
  ASSERT_TRUE(set(1'000'000'000));
  ASSERT_TRUE(set(0));
  for (std::int64_t bad : {std::int64_t{-1}, std::int64_t{1'000'000'001}}) {
    auto r = set(bad);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "Stok minimum tidak valid");
  }
  // The last accepted value survives the two refused calls, which leave no audit rows either.
  EXPECT_EQ(db_.query("SELECT value FROM sync_metadata WHERE key = 'cfg.stok_minimum'").first_text(), "0");
  EXPECT_EQ(audit_rows(), (std::vector<test::AuditRow>{
                              {test::kAdmin, "stok.minimum", "sync_metadata", "0", R"({"nilai":1000000000})"},
                              {test::kAdmin, "stok.minimum", "sync_metadata", "0", R"({"nilai":0})"}}));
  EXPECT_EQ(menipis(10)["minimum"], 0);  // 0 switches the list off
}

TEST_F(StokLevels, EveryCommandIsForAnActiveAdminOnly) {
  for (std::int64_t actor : {test::kKasir, test::kInactiveAdmin, std::int64_t{0}}) {
    SCOPED_TRACE(actor);
    for (auto r : {run("db_get_stok_list",
                       {{"actorId", actor}, {"search", ""}, {"idKategori", nullptr}, {"page", 1}, {"limit", 10}}),
                   run("db_get_stok_menipis", {{"actorId", actor}, {"limit", 10}}),
                   run("db_set_stok_minimum", {{"actorId", actor}, {"nilai", 5}})}) {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error(), "Aksi ini hanya untuk Admin");
    }
  }
  // The refused calls tried to store 5, so a row here would mean that the write came before the
  // admin check.
  EXPECT_EQ(count("SELECT COUNT(*) FROM sync_metadata WHERE key = 'cfg.stok_minimum'"), 0);
  // A null search is refused by the argument reader.
  EXPECT_FALSE(
      run("db_get_stok_list",
          {{"actorId", test::kAdmin}, {"search", nullptr}, {"idKategori", nullptr}, {"page", 1}, {"limit", 1}}));
}

}  // namespace
}  // namespace orven::db
