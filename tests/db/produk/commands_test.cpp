/*
 * Exercises the product commands as the front end calls them, with JSON in and JSON out. One test
 * takes a single product through create, update, stock change, photo and delete; others check that
 * malformed records are refused during decoding, before a row is written. The last test reads the
 * command table itself and pins the access level of the product commands. The rules of creation
 * proper are tested on create_product in create_test.cpp.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <map>

#include "app/command_table.h"
#include "base/json_body.h"
#include "db/produk.h"
#include "db/produk/produk_fixture.h"

namespace orven::db {
namespace {

class ProdukCommands : public test::ProdukTest {
 protected:
  // Runs a command on a body as the bridge reads it, so repeated keys are noted.
  Result<Json> run_body(std::string_view name, std::string_view body) { return fixture_.run_body(name, body); }
  // Takes a finished Json value, whose objects cannot hold the same key twice. A test about
  // repeated keys therefore has to use run_body.
  Result<Json> run(std::string_view name, const Json& args) { return fixture_.run(name, args); }

  // A base unit and a pack of 12, with the opening stock given in packs: 2 x 12 = 24 base units.
  // The second unit leaves out id, barcode and discount to show that they are optional.
  static Json gula() {
    return Json::parse(R"({"kode_produk":"GLA-1","nama_produk":"Gula","id_kategori":1,"merk":null,"is_active":true,
      "satuan":[{"id":null,"id_satuan":1,"kode_produk":"899","harga_beli":1000,"harga_jual":1500,"konversi":1,"diskon":0},
                {"id_satuan":2,"harga_beli":11000,"harga_jual":16000,"konversi":12}],
      "stok_awal":2,"stok_awal_id_satuan":2})");
  }
};

TEST_F(ProdukCommands, AnAdminKeepsAProductThroughTheCommands) {
  auto id = run("db_create_produk", {{"actorId", test::kAdmin}, {"data", gula()}});
  ASSERT_TRUE(id) << id.error();
  // The database holds no products yet, so the first one gets id 1, and the calls below rely on
  // that.
  EXPECT_EQ(*id, 1);
  auto detail = run("db_get_produk_detail", {{"id", 1}});
  ASSERT_TRUE(detail);
  EXPECT_EQ((*detail)["stok_dasar"], 24);
  // The pack had no discount in the input and reads back as zero, not as null.
  EXPECT_EQ((*detail)["satuan"][1]["diskon"], 0.0);

  Json data = gula();
  // The stored unit ids go back with the data, so the update names the existing rows and changes
  // the price on them.
  data["satuan"][0]["id"] = (*detail)["satuan"][0]["id"];
  data["satuan"][1]["id"] = (*detail)["satuan"][1]["id"];
  data["satuan"][1]["harga_jual"] = 17000;
  auto updated = run("db_update_produk", {{"actorId", test::kAdmin}, {"id", 1}, {"data", data}});
  ASSERT_TRUE(updated) << updated.error();
  EXPECT_EQ(*updated, nullptr);

  auto stock =
      run("db_adjust_stok",
          {{"actorId", test::kAdmin},
           {"data", {{"id_produk", 1}, {"mode", "kurang"}, {"id_satuan", 2}, {"qty", 1}, {"alasan", "Barang rusak"}}}});
  ASSERT_TRUE(stock) << stock.error();
  // One pack is taken off: 24 - 1 x 12 = 12. The reply is the new stock in base units.
  EXPECT_EQ(*stock, 12);

  EXPECT_EQ(run("db_set_produk_active", {{"actorId", test::kAdmin}, {"id", 1}, {"active", false}}).value(), nullptr);
  std::filesystem::path source = fixture_.dir().path() / "foto.jpg";
  // The file starts with the bytes of a JPEG, so its content agrees with its extension. The hyphen
  // also ends the last hex escape; a letter from a to f there would be read as part of it.
  std::ofstream(source, std::ios::binary) << "\xFF\xD8\xFF-jpeg";
  auto foto = run("db_save_produk_foto", {{"actorId", test::kAdmin}, {"idProduk", 1}, {"sourcePath", source.string()}});
  ASSERT_TRUE(foto) << foto.error();
  EXPECT_TRUE(foto->is_string());
  EXPECT_EQ(run("db_delete_produk_foto", {{"actorId", test::kAdmin}, {"idProduk", 1}}).value(), nullptr);
  // Comes last because every step above needs the product. The lookup that follows must then fail
  // with a message instead of returning an empty record.
  EXPECT_EQ(run("db_delete_produk", {{"actorId", test::kAdmin}, {"id", 1}}).value(), nullptr);
  auto gone = run("db_get_produk_detail", {{"id", 1}});
  ASSERT_FALSE(gone);
  EXPECT_EQ(gone.error(), "Produk tidak ditemukan");
}

TEST_F(ProdukCommands, DecodingRefusesBadRecordsBeforeAnyWork) {
  // Each entry damages one part of a good record and names a fragment of the expected reason.
  // Numbers are not converted: a fractional price, a quoted conversion and 1 for a boolean are all
  // refused.
  const std::pair<std::function<void(Json&)>, std::string> cases[] = {
      {[](Json& d) { d.erase("satuan"); }, "missing field `satuan`"},
      {[](Json& d) { d.erase("kode_produk"); }, "missing field `kode_produk`"},
      {[](Json& d) { d["id_kategori"] = nullptr; }, "invalid type: null"},
      {[](Json& d) { d["satuan"][0]["harga_jual"] = 1500.5; }, "invalid type"},
      {[](Json& d) { d["satuan"][0]["konversi"] = "1"; }, "invalid type: string"},
      {[](Json& d) { d["is_active"] = 1; }, "invalid type"},
      {[](Json& d) {
         // Replaces the whole record, to show that an array is not accepted in place of an object.
         d = Json::array({1, 2});
       },
       "expected struct ProdukInput"},
  };
  for (const auto& [change, reason] : cases) {
    // A fresh copy for each case, so that one case's damage does not carry over to the next.
    Json data = gula();
    change(data);
    auto r = run("db_create_produk", {{"actorId", test::kAdmin}, {"data", data}});
    ASSERT_FALSE(r) << data.dump();
    EXPECT_NE(r.error().find("invalid args `data` for command `db_create_produk`"), std::string::npos) << r.error();
    EXPECT_NE(r.error().find(reason), std::string::npos) << r.error();
  }
  // Optional fields may be left out; an integer discount is a number too.
  Json minimal = Json::parse(R"({"kode_produk":"M-1","nama_produk":"Minimal","id_kategori":1,
      "satuan":[{"id_satuan":1,"harga_beli":0,"harga_jual":0,"konversi":1,"diskon":7}]})");
  ASSERT_TRUE(run("db_create_produk", {{"actorId", test::kAdmin}, {"data", minimal}}));
  // The left-out fields take their defaults: active, no brand, no stock. A single row also proves
  // that none of the refused records was stored.
  EXPECT_EQ(rows("SELECT is_active, merk, stok_dasar FROM data_produk"), (std::vector<std::string>{"1|NULL|0"}));
  // The integer 7 is stored as a real number.
  EXPECT_EQ(rows("SELECT diskon FROM data_produk_satuan"), (std::vector<std::string>{"7.0"}));
  // One entry for the one product created; refused calls leave no trace in the audit log.
  EXPECT_EQ(count("SELECT COUNT(*) FROM audit_log"), 1);
}

TEST_F(ProdukCommands, ARecordWithAFieldGivenTwiceIsRefused) {
  // The repeats sit at the top of a record, inside a unit, in an update and in a stock change, so
  // nested objects are covered too. Accepting one would mean silently choosing between two values,
  // such as a quantity of 1 or 1000.
  const std::pair<const char*, std::string> cases[] = {
      {"db_create_produk",
       R"({"actorId":1,"data":{"kode_produk":"A","kode_produk":"B","nama_produk":"X","id_kategori":1,"satuan":[]}})"},
      {"db_create_produk",
       R"({"actorId":1,"data":{"kode_produk":"A","nama_produk":"X","id_kategori":1,
          "satuan":[{"id_satuan":1,"harga_beli":0,"harga_jual":1,"harga_jual":2,"konversi":1}]}})"},
      {"db_update_produk",
       R"({"actorId":1,"id":1,"data":{"kode_produk":"A","nama_produk":"X","nama_produk":"Y","id_kategori":1,"satuan":[]}})"},
      {"db_adjust_stok",
       R"({"actorId":1,"data":{"id_produk":1,"mode":"tambah","id_satuan":1,"qty":1,"qty":1000,"alasan":"Rusak"}})"},
  };
  for (const auto& [name, body] : cases) {
    auto r = run_body(name, body);
    ASSERT_FALSE(r) << body;
    EXPECT_NE(r.error().find("duplicate field"), std::string::npos) << r.error();
  }
  // The update and stock cases name a product that does not exist, yet they report the repeated
  // field: decoding comes before any lookup.
  EXPECT_TRUE(written().size() == 0u);
  // The same body without the repeat goes through.
  auto ok = run_body("db_create_produk",
                     R"({"actorId":1,"data":{"kode_produk":"A","nama_produk":"X","id_kategori":1,
                         "satuan":[{"id_satuan":1,"harga_beli":0,"harga_jual":1,"konversi":1}]}})");
  EXPECT_TRUE(ok) << ok.error();
}

TEST_F(ProdukCommands, TheAdjustmentRecordNeedsAllFiveFields) {
  // Drops one field at a time from an otherwise complete record, so the message must name exactly
  // that field.
  for (const char* missing : {"id_produk", "mode", "id_satuan", "qty", "alasan"}) {
    Json data = {{"id_produk", 1}, {"mode", "tambah"}, {"id_satuan", 1}, {"qty", 1}, {"alasan", "Rusak"}};
    data.erase(missing);
    auto r = run("db_adjust_stok", {{"actorId", test::kAdmin}, {"data", data}});
    ASSERT_FALSE(r);
    EXPECT_NE(r.error().find(std::string("missing field `") + missing + "`"), std::string::npos) << r.error();
  }
  // A quantity of 1.5 is refused, not rounded or cut to a whole number.
  auto r = run("db_adjust_stok",
               {{"actorId", test::kAdmin},
                {"data", {{"id_produk", 1}, {"mode", "tambah"}, {"id_satuan", 1}, {"qty", 1.5}, {"alasan", "Rusak"}}}});
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().find("invalid args `data`"), std::string::npos);
}

TEST_F(ProdukCommands, ThePhotoPathMustBeAbsolute) {
  // A relative path would depend on the directory the program happens to run in, so it is refused
  // whether or not such a file exists.
  auto r = run("db_save_produk_foto", {{"actorId", test::kAdmin}, {"idProduk", 1}, {"sourcePath", "foto.png"}});
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().find("is not absolute"), std::string::npos) << r.error();
}

TEST(ProdukCommandRows, ReadsThatCheckNoUserAreForAdminsAtTheBridge) {
  std::map<std::string, Access> access;
  // Collects the access level of each row by name. The lookups below use at, which throws for an
  // absent name, so renaming or removing a command fails this test as well.
  for (const CommandRow& row : app::command_table()) access[std::string(row.name)] = row.access;
  // These commands are called above without an actorId and so have no user to check themselves.
  // The bridge has to keep other roles out.
  for (const char* admin :
       {"db_get_products_paginated", "db_get_produk_detail", "db_check_kode_produk", "db_generate_kode_produk"}) {
    EXPECT_EQ(access.at(admin), Access::Admin) << admin;
  }
  // For these the bridge asks only for a signed-in user. create_product, for one, refuses an actor
  // who is not an active admin, so weakening such a check would open the command to cashiers.
  for (const char* signed_in : {"db_create_produk", "db_update_produk", "db_set_produk_active", "db_delete_produk",
                                "db_adjust_stok", "db_save_produk_foto", "db_delete_produk_foto", "db_riwayat_harga"}) {
    EXPECT_EQ(access.at(signed_in), Access::SignedIn) << signed_in;
  }
}

}  // namespace
}  // namespace orven::db
