// The product list of the master module.

#include <gtest/gtest.h>

#include "db/produk/produk_fixture.h"

namespace orven::db {
namespace {

using test::kBox;
using test::kPak;
using test::kPcs;
using test::product;
using test::unit;

// Three products created through the module get ids 1 to 3: Beras and Teh Botol are active, Air
// Mineral is not. Their names, codes, prices and categories differ in order, so a result shows
// which sort or filter was applied.
class ProductList : public test::ProdukTest {
 protected:
  ProductList() {
    db_.exec("INSERT INTO kategori (id_kategori, nama_kategori, slug) VALUES (2, 'Minuman', 'minuman')");
    ProdukInput beras =
        product("BRS-1", "Beras", {unit(kPcs, 1, 11'000, 12'500, "899-100"), unit(kBox, 5, 54'000, 60'000)});
    // The opening stock is given in PCS, whose conversion is 1, so stok_dasar becomes 40. The
    // other two products stay at 0, which the stock sort case relies on.
    beras.stok_awal = 40;
    beras.stok_awal_id_satuan = kPcs;
    beras.merk = "Pandan";
    create(beras);
    ProdukInput teh =
        product("TEH-1", "Teh Botol", {unit(kPak, 1, 3'000, 4'000, "899-200"), unit(kBox, 24, 0, 0, "899-201")});
    teh.id_kategori = 2;
    create(teh);
    // The underscore in the code and the lack of a barcode both matter to the search cases: "AIR_"
    // finds this product, "899" does not.
    ProdukInput air = product("AIR_1", "Air Mineral", {unit(kPcs, 1, 2'000, 3'000)});
    air.id_kategori = 2;
    air.is_active = false;
    create(air);
  }

  // Overlays the given arguments on a complete default request and runs the command by name, so
  // argument decoding is covered as well. The defaults leave status out; a test that wants the
  // inactive product has to pass one.
  Json list(Json args) {
    Json defaults = {{"page", 1},       {"limit", 50}, {"search", ""}, {"kategori", 0}, {"sortField", "nama_produk"},
                     {"sortDir", "asc"}};
    for (auto& [k, v] : args.items()) defaults[k] = v;
    auto r = fixture_.run("db_get_products_paginated", defaults);
    EXPECT_TRUE(r) << (r ? "" : r.error());
    return r ? *r : Json();
  }

  static std::vector<std::string> names(const Json& page) {
    std::vector<std::string> out;
    for (const Json& row : page["data"]) out.push_back(row["nama_produk"]);
    return out;
  }
  using Names = std::vector<std::string>;
};

TEST_F(ProductList, RowsCarryTheSmallestUnitsPricesInTheirFieldOrder) {
  // A null status counts as no status and lists active products only, hence two rows.
  Json page = list({{"status", nullptr}});
  ASSERT_EQ(page["data"].size(), 2u);
  // Comparing the dumped text pins the order of the fields along with their values. The prices
  // 12500 and 11000 are those of PCS with conversion 1, not the 60000 and 54000 of the box.
  EXPECT_EQ(page["data"][0].dump(),
            R"({"id_produk":1,"kode_produk":"BRS-1","nama_produk":"Beras","merk":"Pandan","stok_dasar":40,)"
            R"("id_kategori":1,"nama_kategori":"Sembako","id_satuan":1,"nama_satuan":"PCS","harga_jual":12500,)"
            R"("harga_beli":11000,"is_active":1})");
  EXPECT_EQ(page["total"], 2);
  EXPECT_EQ(page["filtered"], 2);
  EXPECT_EQ(
      std::vector<std::string>({"data", "total", "filtered"}),
      (std::vector<std::string>{page.begin().key(), std::next(page.begin()).key(), std::next(page.begin(), 2).key()}));
}

TEST_F(ProductList, StatusGroupsCompareExactly) {
  EXPECT_EQ(names(list({})), (Names{"Beras", "Teh Botol"}));
  EXPECT_EQ(names(list({{"status", "aktif"}})), (Names{"Beras", "Teh Botol"}));
  EXPECT_EQ(names(list({{"status", "discontinue"}})), (Names{"Air Mineral"}));
  EXPECT_EQ(names(list({{"status", "semua"}})), (Names{"Air Mineral", "Beras", "Teh Botol"}));
  // A capital letter makes the status unknown, and an unknown status filters nothing, so the
  // inactive product appears too.
  EXPECT_EQ(names(list({{"status", "Aktif"}})), (Names{"Air Mineral", "Beras", "Teh Botol"}));
}

TEST_F(ProductList, SearchesNameCodeAndEveryBarcodeAndTotalIgnoresIt) {
  const std::pair<std::string, Names> cases[] = {
      {"   ", {"Air Mineral", "Beras", "Teh Botol"}},
      {"  teh ", {"Teh Botol"}},
      {"brs", {"Beras"}},
      {"899-20", {"Teh Botol"}},  // two barcodes match: the product is listed once
      {"899", {"Beras", "Teh Botol"}},
      {"AIR_", {"Air Mineral"}},
      {"A_R", {"Air Mineral"}},  // "_" stays a wildcard
      {"%", {"Air Mineral", "Beras", "Teh Botol"}},
      {"kopi", {}},
  };
  for (const auto& [search, expected] : cases) {
    // Total is counted by status alone and stays 3 here, while filtered follows the search.
    Json page = list({{"status", "semua"}, {"search", search}});
    EXPECT_EQ(names(page), expected) << search;
    EXPECT_EQ(page["filtered"], expected.size()) << search;
    EXPECT_EQ(page["total"], 3) << search;
  }
}

TEST_F(ProductList, FiltersByCategoryAlsoWithASearch) {
  EXPECT_EQ(names(list({{"status", "semua"}, {"kategori", 2}})), (Names{"Air Mineral", "Teh Botol"}));
  EXPECT_EQ(names(list({{"status", "semua"}, {"kategori", 2}, {"search", "899"}})), (Names{"Teh Botol"}));
  // A category below 1 means no category filter, so all three products remain.
  EXPECT_EQ(names(list({{"status", "semua"}, {"kategori", -4}})).size(), 3u);
  // An unknown category empties the rows and the filtered count, but total still counts the two
  // active products.
  Json none = list({{"kategori", 99}});
  EXPECT_TRUE(none["data"].empty());
  EXPECT_EQ(none["filtered"], 0);
  EXPECT_EQ(none["total"], 2);
}

TEST_F(ProductList, SortsByTheFixedKeysOnly) {
  // harga_beli is not a sort key and falls back to the name: a real descending sort on it would
  // put Beras with 11000 first, not Teh Botol with 3000. Unknown fields fall back in the same way,
  // and an unknown direction means ascending.
  const std::tuple<std::string, std::string, Names> cases[] = {
      {"nama_produk", "DESC", {"Teh Botol", "Beras", "Air Mineral"}},
      {"kode_produk", "asc", {"Air Mineral", "Beras", "Teh Botol"}},
      {"harga_jual", "asc", {"Air Mineral", "Teh Botol", "Beras"}},
      {"harga_jual", "Desc", {"Beras", "Teh Botol", "Air Mineral"}},
      {"stok_dasar", "desc", {"Beras"}},  // the others tie at 0
      {"nama_kategori", "desc", {"Beras"}},
      {"harga_beli", "desc", {"Teh Botol", "Beras", "Air Mineral"}},
      {"merk; DROP TABLE data_produk", "asc", {"Air Mineral", "Beras", "Teh Botol"}},
      {"", "sideways", {"Air Mineral", "Beras", "Teh Botol"}},
  };
  for (const auto& [field, dir, expected] : cases) {
    Names got = names(list({{"status", "semua"}, {"sortField", field}, {"sortDir", dir}}));
    // Cases with ties list only the rows whose place is certain, so the result is cut to that
    // length before comparing.
    got.resize(expected.size());
    EXPECT_EQ(got, expected) << field << " " << dir;
  }
}

TEST_F(ProductList, PagesAreUsedUnclamped) {
  // The offset is (page - 1) * limit. Page 0 with limit 2 gives -2, which SQLite treats as 0, so
  // the first page comes back. A limit of -1 means no limit, and the largest page lands past the
  // end instead of wrapping round.
  const std::tuple<std::int64_t, std::int64_t, Names> cases[] = {
      {1, 2, {"Air Mineral", "Beras"}},
      {2, 2, {"Teh Botol"}},
      {0, 2, {"Air Mineral", "Beras"}},
      {-3, 1, {"Air Mineral"}},
      {1, 0, {}},
      {2, -1, {"Air Mineral", "Beras", "Teh Botol"}},
      {1, -1, {"Air Mineral", "Beras", "Teh Botol"}},
      {INT64_MAX, 100, {}},
  };
  for (const auto& [page, limit, expected] : cases) {
    Json got = list({{"status", "semua"}, {"page", page}, {"limit", limit}});
    EXPECT_EQ(names(got), expected) << page << " " << limit;
    EXPECT_EQ(got["filtered"], 3);
  }
}

TEST_F(ProductList, AProductWithoutUnitsOrWithTwoSmallestUnitsIsListedAsStored) {
  // This becomes product 4, the id the unit insert below relies on. With no category and no unit,
  // the joined names and ids read null while the prices read 0.
  db_.exec("INSERT INTO data_produk (kode_produk, nama_produk, id_kategori) VALUES ('KOSONG', 'Kosong', NULL)");
  Json page = list({{"search", "kosong"}});
  ASSERT_EQ(page["data"].size(), 1u);
  const Json& row = page["data"][0];
  EXPECT_EQ(row["id_kategori"], nullptr);
  EXPECT_EQ(row["nama_kategori"], nullptr);
  EXPECT_EQ(row["id_satuan"], nullptr);
  EXPECT_EQ(row["nama_satuan"], nullptr);
  EXPECT_EQ(row["harga_jual"], 0);
  EXPECT_EQ(row["harga_beli"], 0);
  // Both units have conversion 1 and so tie as the smallest: the product is listed once for each,
  // while filtered counts products and stays 1.
  db_.exec(
      "INSERT INTO data_produk_satuan (id_produk, id_satuan, konversi, harga_jual) VALUES (4, 1, 1, 10), (4, 3, 1, "
      "20)");
  page = list({{"search", "kosong"}});
  EXPECT_EQ(page["data"].size(), 2u);
  EXPECT_EQ(page["filtered"], 1);
}

TEST_F(ProductList, ABadArgumentFailsTheCall) {
  // The whole number is required: 1.5 is refused rather than rounded, and the error names the
  // argument.
  auto r =
      fixture_.run("db_get_products_paginated",
                   {{"page", 1.5}, {"limit", 10}, {"search", ""}, {"kategori", 0}, {"sortField", ""}, {"sortDir", ""}});
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().find("invalid args `page`"), std::string::npos);
  r = fixture_.run(
      "db_get_products_paginated",
      {{"page", 1}, {"limit", 10}, {"search", nullptr}, {"kategori", 0}, {"sortField", ""}, {"sortDir", ""}});
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().find("invalid args `search`"), std::string::npos);
}

}  // namespace
}  // namespace orven::db
