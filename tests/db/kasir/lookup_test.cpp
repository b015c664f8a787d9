/*
 * Runs the counter's read commands on small hand-made shops and checks which rows come back, in
 * which order and with which values. The tests write products through the fixture, bend single
 * columns with SQL where product() cannot write such a value, then compare replies or exact error
 * texts. Search and price check take part of a name, code or barcode, whereas the barcode and
 * member lookups need the whole code. Stock per unit is the base stock divided by the unit's
 * konversi, rounded toward zero.
 */
#include <fmt/format.h>
#include <gtest/gtest.h>

#include "db/kasir/kasir_fixture.h"

namespace orven::db {
namespace {

using Names = std::vector<std::string>;

class KasirLookup : public test::KasirTest {};

// ---- Product search -----------------------------------------------------------------

TEST_F(KasirLookup, TheSearchListsStockedProductsFirstThenNamesInByteOrder) {
  // The lower-case name shows the byte order: "J" and "K" come before "a", so apel follows Kopi.
  // Anggur would lead by name, but its stock of 0 puts it last.
  product("P-1", "apel", 5, {{1, 1, "A1", 3'000}});
  product("P-2", "Jeruk", 10, {{1, 1, "J1", 2'000}});
  product("P-3", "Anggur", 0, {{1, 1, "G1", 9'000}});
  product("P-4", "Kopi", 30, {{1, 1, "899A", 1'500}, {3, 24, "899B", 33'000}});
  EXPECT_EQ(names(run("db_query_products", {{"search", ""}})),
            (Names{"Jeruk/PCS", "Kopi/PCS", "apel/PCS", "Anggur/PCS"}));
  EXPECT_EQ(names(run("db_query_products", {{"search", "jer"}})), Names{"Jeruk/PCS"});
  EXPECT_EQ(names(run("db_query_products", {{"search", "P-"}})), names(run("db_query_products", {{"search", ""}})));
  EXPECT_TRUE(run("db_query_products", {{"search", " jer"}}).empty()) << "the text is used as sent";
}

TEST_F(KasirLookup, ABoxBarcodeFindsTheProductOnceWithItsBaseUnit) {
  std::int64_t kopi = product("P-4", "Kopi", 30, {{1, 1, "899A", 1'500, 1'100}, {3, 24, "899B", 33'000, 25'000}});
  // "99B" occurs only in the barcode of the DUS unit, yet the row carries PCS, the unit with the
  // smallest konversi, and so the stock 30 / 1 = 30.
  Json rows = run("db_query_products", {{"search", "99B"}});
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(
      rows[0].dump(),
      fmt::format(R"({{"id_produk":{},"kode_produk":"P-4","nama_produk":"Kopi","stok_dasar":30,"id_kategori":1,)"
                  R"("merk":null,"id_satuan":1,"kode_produk_satuan":"899A","nama_satuan":"PCS","harga_jual":1500,)"
                  R"("harga_beli":1100,"konversi":1,"stok_satuan":30}})",
                  kopi));
}

TEST_F(KasirLookup, TheSearchLeavesOutInactiveAndUnitlessProductsAndKeepsToThirty) {
  product("P-OFF", "Mati", 10, {{1, 1, "X"}}, false);
  product("P-NONE", "Tanpa Satuan", 10, {});
  product("P-E", "Éclair", 1, {{1, 1}});
  // Together with Éclair this makes 36 products that can be listed, more than the 30 rows a search
  // gives.
  for (int i = 0; i < 35; ++i) product(fmt::format("K-{:02}", i), fmt::format("Kue {:02}", i), 1, {{1, 1}});
  EXPECT_TRUE(run("db_query_products", {{"search", "P-OFF"}}).empty());
  EXPECT_TRUE(run("db_query_products", {{"search", "Tanpa"}}).empty());
  EXPECT_TRUE(run("db_query_products", {{"search", "éclair"}}).empty()) << "LIKE folds ASCII letters only";
  // "%" and "_" act as LIKE wildcards. No code or name here contains either character, so a
  // literal match would find nothing.
  EXPECT_EQ(run("db_query_products", {{"search", "%"}}).size(), 30u);
  EXPECT_EQ(run("db_query_products", {{"search", "_"}}).size(), 30u);
  Json kue = run("db_query_products", {{"search", "kue"}});
  ASSERT_EQ(kue.size(), 30u);
  // The two-digit numbers make byte order equal number order, so the rows are Kue 00 to Kue 29 and
  // the last five are cut off.
  EXPECT_EQ(kue[29]["nama_produk"], "Kue 29");
}

TEST_F(KasirLookup, UnitsTiedOnTheSmallestKonversiEachGiveARow) {
  // PCS and PAK share the smallest konversi, 1, and both are listed; DUS with 10 is not.
  product("P-1", "Teh", 10, {{1, 1, "T1"}, {2, 1, "T2"}, {3, 10, "T3"}});
  EXPECT_EQ(run("db_query_products", {{"search", "Teh"}}).size(), 2u);
}

TEST_F(KasirLookup, AValueThatDoesNotFitItsFieldFailsTheWholeSearch) {
  product("P-1", "Gula", 10, {{1, 1}});
  product("P-2", "Gula Aren", 10, {{1, 1}});
  // Only the second product is spoiled. The first still matches and could be read, but the command
  // answers with the error instead of a shorter list.
  db_.exec("UPDATE data_produk SET id_kategori = NULL WHERE kode_produk = 'P-2'");
  EXPECT_EQ(refusal("db_query_products", {{"search", "gula"}}),
            "Invalid column type Null at index: 4, name: id_kategori");
  // A fraction is refused as well, not rounded to a whole id.
  db_.exec("UPDATE data_produk SET id_kategori = 1.5 WHERE kode_produk = 'P-2'");
  EXPECT_EQ(refusal("db_query_products", {{"search", "gula"}}),
            "Invalid column type Real at index: 4, name: id_kategori");
  // Ids are read at 64 bits.
  db_.exec("UPDATE data_produk SET id_kategori = 4294967296 WHERE kode_produk = 'P-2'");
  // 4294967296 is 2^32, which would turn into 0 if the id were cut to 32 bits.
  EXPECT_EQ(run("db_query_products", {{"search", "gula aren"}}).at(0)["id_kategori"], 4294967296);
}

// ---- Barcode lookup -----------------------------------------------------------------

TEST_F(KasirLookup, ABarcodeGivesItsOwnUnitAndAProductCodeTheSmallestUnit) {
  product("C", "Susu", 30, {{1, 1, "A", 1'500}, {3, 12, "B", 16'000}});
  auto unit_of = [&](const std::string& code) {
    Json r = run("db_find_product_by_barcode", {{"barcode", code}});
    return r.is_null() ? std::string("null")
                       : fmt::format("{}/{}/{}", r["nama_satuan"].get<std::string>(),
                                     r["harga_jual"].get<std::int64_t>(), r["stok_satuan"].get<std::int64_t>());
  };
  // The box barcode answers with its own unit and price, and 30 / 12 leaves 2 whole boxes.
  EXPECT_EQ(unit_of("B"), "DUS/16000/2");
  EXPECT_EQ(unit_of("A"), "PCS/1500/30");
  // "C" is no unit's barcode but the product code, so the answer falls back to the unit with the
  // smallest konversi, PCS.
  EXPECT_EQ(unit_of("C"), "PCS/1500/30");
  EXPECT_EQ(unit_of("c"), "null") << "codes compare byte for byte";
  EXPECT_EQ(unit_of(" C"), "null");
  EXPECT_EQ(unit_of("Z"), "null");
}

TEST_F(KasirLookup, AUnitBarcodeComesBeforeAProductCodeAndSkipsInactiveProducts) {
  // "SAMA" is both the product code and the barcode of its DUS unit. Were the product code tried
  // first, the answer would be PCS.
  product("SAMA", "Roti", 5, {{1, 1, "RT1", 5'000}, {3, 10, "SAMA", 45'000}});
  EXPECT_EQ(run("db_find_product_by_barcode", {{"barcode", "SAMA"}})["nama_satuan"], "DUS");

  // The code 888 first belongs to a unit of an inactive product and finds nothing. Once an active
  // product has it as product code, the lookup must pass over that unit and reach the product.
  product("P-OFF", "Lama", 5, {{1, 1, "888"}}, false);
  EXPECT_TRUE(run("db_find_product_by_barcode", {{"barcode", "888"}}).is_null());
  product("888", "Baru", 7, {{2, 6, "BR6", 6'000}});
  Json baru = run("db_find_product_by_barcode", {{"barcode", "888"}});
  EXPECT_EQ(baru["nama_produk"], "Baru");
  // PAK is Baru's only unit, so it is the smallest one although its konversi is 6.
  EXPECT_EQ(baru["nama_satuan"], "PAK");
}

TEST_F(KasirLookup, AProductFoundByCodeWithoutUnitsOrWithOddUnitValuesIsReadLeniently) {
  // With no unit to read, the unit's id, barcode and name are null, prices are 0 and konversi
  // counts as 1, which leaves the whole stock of 17.
  std::int64_t id = product("NOUNIT", "Tanpa", 17, {});
  EXPECT_EQ(run("db_find_product_by_barcode", {{"barcode", "NOUNIT"}}).dump(),
            fmt::format(R"({{"id_produk":{},"kode_produk":"NOUNIT","nama_produk":"Tanpa","stok_dasar":17,)"
                        R"("id_kategori":1,"merk":null,"id_satuan":null,"kode_produk_satuan":null,"nama_satuan":null,)"
                        R"("harga_jual":0,"harga_beli":0,"konversi":1,"stok_satuan":17}})",
                        id));
  product("ODD", "Aneh", 20, {{1, 4, "ODD-1"}});
  // One price is missing and the other is text; found through the product code, both read as 0.
  // The konversi of 4 is untouched, so the stock is still 20 / 4 = 5.
  db_.exec("UPDATE data_produk_satuan SET harga_jual = NULL, harga_beli = 'mahal' WHERE kode_produk = 'ODD-1'");
  Json odd = run("db_find_product_by_barcode", {{"barcode", "ODD"}});
  EXPECT_EQ(odd["harga_jual"], 0);
  EXPECT_EQ(odd["harga_beli"], 0);
  EXPECT_EQ(odd["stok_satuan"], 5);
  // The same unit found by its own barcode is read strictly.
  EXPECT_EQ(refusal("db_find_product_by_barcode", {{"barcode", "ODD-1"}}),
            "Invalid column type Null at index: 8, name: harga_jual");
}

TEST_F(KasirLookup, AUnitWithoutAUnitNameIsStillFoundByItsBarcode) {
  product("P-1", "Kecap", 9, {{1, 1, "K1"}});
  // Unit 77 has no row in data_satuan, so the foreign key check has to be off while it is written.
  db_.exec("PRAGMA foreign_keys = OFF; UPDATE data_produk_satuan SET id_satuan = 77; PRAGMA foreign_keys = ON");
  Json r = run("db_find_product_by_barcode", {{"barcode", "K1"}});
  EXPECT_EQ(r["id_satuan"], 77);
  EXPECT_TRUE(r["nama_satuan"].is_null());
  EXPECT_TRUE(run("db_query_products", {{"search", "Kecap"}}).empty()) << "the search needs the unit's name";
  EXPECT_TRUE(run("db_get_product_units", {{"idProduk", 1}}).empty());
}

// ---- Units of a product ---------------------------------------------------------------

TEST_F(KasirLookup, TheUnitsComeByKonversiWithTheStockEachCovers) {
  // The units are written out of order and the product is inactive: the list must sort them by
  // konversi itself and still answer. The stock of 30 covers 30 PCS, 3 PAK and no DUS, as 30 / 40
  // rounds to 0.
  std::int64_t id =
      product("P-1", "Air", 30, {{3, 40, "D", 40'000, 30'000}, {1, 1, "P", 1'200, 800}, {2, 10, "K"}}, false);
  EXPECT_EQ(
      run("db_get_product_units", {{"idProduk", id}}).dump(),
      R"([{"id_satuan":1,"nama_satuan":"PCS","harga_jual":1200,"harga_beli":800,"konversi":1,"stok_satuan":30},)"
      R"({"id_satuan":2,"nama_satuan":"PAK","harga_jual":0,"harga_beli":0,"konversi":10,"stok_satuan":3},)"
      R"({"id_satuan":3,"nama_satuan":"DUS","harga_jual":40000,"harga_beli":30000,"konversi":40,"stok_satuan":0}])");
  EXPECT_EQ(run("db_get_product_units", {{"idProduk", 999}}), Json::array());
  // A konversi of 0 sorts first, so PAK is now the row at index 0.
  db_.exec("UPDATE data_produk_satuan SET konversi = 0 WHERE id_satuan = 2");
  EXPECT_EQ(run("db_get_product_units", {{"idProduk", id}})[0]["stok_satuan"], 0) << "no division by 0";
  // One unreadable price fails the whole list, though the other two units could still be read.
  db_.exec("UPDATE data_produk_satuan SET harga_jual = NULL WHERE id_satuan = 3");
  EXPECT_EQ(refusal("db_get_product_units", {{"idProduk", id}}),
            "Invalid column type Null at index: 2, name: harga_jual");
  const std::string invalid = "invalid args `idProduk` for command `db_get_product_units`";
  // Only the start of the message is compared, so the detail after it may vary.
  EXPECT_EQ(refusal("db_get_product_units", {{"idProduk", 1.5}}).substr(0, invalid.size()), invalid);
}

TEST_F(KasirLookup, StockPerUnitRoundsTowardZero) {
  EXPECT_EQ(stok_satuan(25, 12), 2);
  EXPECT_EQ(stok_satuan(25, 1), 25);
  // -25 / 12 is about -2.08; rounding down would give -3.
  EXPECT_EQ(stok_satuan(-25, 12), -2);
  // A konversi of zero or less gives 0, whatever the stock.
  EXPECT_EQ(stok_satuan(25, 0), 0);
  EXPECT_EQ(stok_satuan(25, -3), 0);
}

// ---- Price check --------------------------------------------------------------------------

TEST_F(KasirLookup, ThePriceCheckListsEveryUnitCoveredOnesFirst) {
  // Teh's 25 pieces cover 25 PCS and 2 PAK but no DUS of 40, so that unit comes last. Susu's 100
  // cover both of its units.
  product("P-1", "Teh", 25, {{3, 40, "T40"}, {2, 10, "T10"}, {1, 1, "T1"}});
  product("P-2", "Susu", 100, {{1, 1, "S1"}, {3, 12, "S12"}});
  product("P-3", "Mati", 100, {{1, 1, "T-OFF"}}, false);
  EXPECT_EQ(names(run("db_query_cek_harga", {{"search", ""}})),
            (Names{"Susu/PCS", "Susu/DUS", "Teh/PCS", "Teh/PAK", "Teh/DUS"}));
  EXPECT_EQ(names(run("db_query_cek_harga", {{"search", "T40"}})), (Names{"Teh/PCS", "Teh/PAK", "Teh/DUS"}))
      << "a barcode shows all units of its product";
  EXPECT_TRUE(run("db_query_cek_harga", {{"search", "T-OFF"}}).empty());
}

TEST_F(KasirLookup, ThePriceCheckStopsAfterTwentyFiveUnitRows) {
  // Twenty products with three units each give 60 rows. The first 25 are eight whole products,
  // Roti 00 to Roti 07, and one row of the ninth, so the limit counts unit rows and may cut a
  // product short.
  for (int i = 0; i < 20; ++i)
    product(fmt::format("R-{:02}", i), fmt::format("Roti {:02}", i), 100, {{1, 1}, {2, 6}, {3, 24}});
  Json rows = run("db_query_cek_harga", {{"search", "roti"}});
  ASSERT_EQ(rows.size(), 25u);
  EXPECT_EQ(rows[24]["nama_produk"], "Roti 08");
  EXPECT_EQ(rows[24]["nama_satuan"], "PCS");
}

// ---- Member by code ---------------------------------------------------------------------

TEST_F(KasirLookup, AMemberCodeMatchesExactly) {
  db_.exec("INSERT INTO member (kode_member, nama, telepon) VALUES ('MBR-000001', 'Siti', '0812')");
  Json siti = run("db_get_member_by_code", {{"kode", "MBR-000001"}});
  EXPECT_EQ(siti.dump(), R"({"id_member":1,"kode_member":"MBR-000001","nama":"Siti","telepon":"0812","alamat":null,)"
                         R"("total_point":0,"total_point_earned":0,"total_point_used":0})");
  // Case, a trailing space and a wildcard each make the code a different one; the answer is null,
  // not an error.
  EXPECT_TRUE(run("db_get_member_by_code", {{"kode", "mbr-000001"}}).is_null());
  EXPECT_TRUE(run("db_get_member_by_code", {{"kode", "MBR-000001 "}}).is_null());
  EXPECT_TRUE(run("db_get_member_by_code", {{"kode", "MBR-%"}}).is_null());
}

}  // namespace
}  // namespace orven::db
