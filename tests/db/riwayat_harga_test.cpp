/*
 * Checks the price history command against rows put straight into the two audit tables, one for
 * buying prices and one for selling prices. The fixture creates two products and then empties both
 * tables, so a test sees just the history it writes itself. From there the row helpers insert, the
 * query helper runs the command with March 2025 as its default range, and a page is reduced to
 * short strings that compare both content and order. The closing test goes the other way round and
 * looks for the row that a real product save recorded.
 */
#include "db/riwayat_harga.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "db/produk/produk_fixture.h"

namespace orven::db {
namespace {

using test::kBox;
using test::kPcs;
using test::product;
using test::unit;

class RiwayatHarga : public test::ProdukTest {
 protected:
  // The order of creation matters: the tests refer to Gula Pasir as product 1 and to Kopi as
  // product 2.
  RiwayatHarga() {
    create(product("GLA-1", "Gula Pasir", {unit(kPcs, 1), unit(kBox, 12, 0, 0, "899-GULA")}));
    create(product("KOPI-1", "Kopi", {unit(kPcs, 1)}));
    // Must come after the products are created, so that no price row from their creation can add
    // to the totals below.
    db_.exec("DELETE FROM audit_harga_beli; DELETE FROM audit_harga_jual");
  }

  // Ids are written as given, with no lookup, which lets a test record a price for a product, unit
  // or user that does not exist.
  void beli(std::int64_t id_produk, std::int64_t id_satuan, std::int64_t lama, std::int64_t baru, const char* at,
            const char* sumber = "master", std::int64_t user = test::kAdmin, const char* ref = "REF") {
    db_.query(
           "INSERT INTO audit_harga_beli (id_produk, id_satuan, harga_lama, harga_baru, sumber, no_referensi, user_id, "
           "created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)")
        .bind_all(id_produk, id_satuan, lama, baru, sumber, ref, user, at)
        .run();
  }
  // The user and the source are fixed here and no reference is named, which is why a selling row
  // is expected to read back with a null no_referensi.
  void jual(std::int64_t id_produk, std::int64_t id_satuan, std::int64_t lama, std::int64_t baru, const char* at) {
    db_.query(
           "INSERT INTO audit_harga_jual (id_produk, id_satuan, harga_lama, harga_baru, user_id, sumber, created_at) "
           "VALUES (?1, ?2, ?3, ?4, 1, 'pembelian', ?5)")
        .bind_all(id_produk, id_satuan, lama, baru, at)
        .run();
  }

  Json query(Json args) {
    Json defaults = {
        {"actorId", test::kAdmin}, {"dateStart", "2025-03-01"}, {"dateEnd", "2025-03-31"}, {"page", 1}, {"limit", 25}};
    // Arguments replace defaults key by key. A null replaces the default too, so the command
    // receives the null instead of March or page 1.
    for (auto& [k, v] : args.items()) defaults[k] = v;
    auto r = fixture_.run("db_riwayat_harga", defaults);
    EXPECT_TRUE(r) << (r ? "" : r.error());
    return r ? *r : Json();
  }

  // "tipe created_at harga_baru" of each row.
  static std::vector<std::string> lines(const Json& page) {
    std::vector<std::string> out;
    for (const Json& row : page["data"]) {
      out.push_back(fmt::format("{} {} {}", row["tipe"].get<std::string>(), row["created_at"].get<std::string>(),
                                row["harga_baru"].get<std::int64_t>()));
    }
    return out;
  }
  using Lines = std::vector<std::string>;
};

TEST_F(RiwayatHarga, MergesBothTablesNewestFirstWithTheirFieldsInOrder) {
  // Inserted as 2, 3 and 1 March, so neither insertion order nor one table after the other would
  // give the expected 3, 2, 1.
  beli(1, kPcs, 1'000, 1'100, "2025-03-02 08:00:00", "pembelian", test::kKasir, "PBL/20250302/0001");
  jual(1, kBox, 15'000, 16'000, "2025-03-03 09:30:00");
  beli(2, kPcs, 0, 20'000, "2025-03-01 00:00:00");
  Json page = query({});
  EXPECT_EQ(page["total"], 3);
  EXPECT_EQ(lines(page), (Lines{"jual 2025-03-03 09:30:00 16000", "beli 2025-03-02 08:00:00 1100",
                                "beli 2025-03-01 00:00:00 20000"}));
  // Comparing the dumped text pins the order of the keys as well as their values, which field by
  // field checks would miss.
  EXPECT_EQ(page["data"][0].dump(),
            R"({"tipe":"jual","created_at":"2025-03-03 09:30:00","kode_produk":"GLA-1","nama_produk":"Gula Pasir",)"
            R"("nama_satuan":"BOX","harga_lama":15000,"harga_baru":16000,"sumber":"pembelian","no_referensi":null,)"
            R"("nama_user":"User 1"})");
  EXPECT_EQ(page["data"][1]["no_referensi"], "PBL/20250302/0001");
  EXPECT_EQ(page["data"][1]["nama_user"], "User 2");
  EXPECT_EQ(std::string(page.begin().key()), "data");
}

TEST_F(RiwayatHarga, TheTypeChoosesTheTableExactly) {
  beli(1, kPcs, 1, 2, "2025-03-02 08:00:00");
  jual(1, kPcs, 3, 4, "2025-03-02 09:00:00");
  EXPECT_EQ(lines(query({{"tipe", "beli"}})), (Lines{"beli 2025-03-02 08:00:00 2"}));
  EXPECT_EQ(lines(query({{"tipe", "jual"}})), (Lines{"jual 2025-03-02 09:00:00 4"}));
  // Only the exact lower-case words select one table. A capital letter, an unknown word or null
  // reads both, so one row from each gives 2.
  for (const Json& tipe : {Json("Beli"), Json("semua"), Json(nullptr)}) {
    EXPECT_EQ(query({{"tipe", tipe}})["total"], 2) << tipe.dump();
  }
}

TEST_F(RiwayatHarga, TheDateRangeCoversWholeDaysAndIsUsedAsGiven) {
  // The first and last second of 5 March, then the first second of the next day, which must stay
  // outside a range ending on the 5th.
  beli(1, kPcs, 1, 2, "2025-03-05 00:00:00");
  beli(1, kPcs, 2, 3, "2025-03-05 23:59:59");
  beli(1, kPcs, 3, 4, "2025-03-06 00:00:00");
  EXPECT_EQ(query({{"dateStart", " 2025-03-05 "}, {"dateEnd", "2025-03-05  "}})["total"], 2);
  // A reversed range is not swapped. If it were, 5 to 7 March would hold all three rows instead of
  // none.
  EXPECT_EQ(query({{"dateStart", "2025-03-07"}, {"dateEnd", "2025-03-05"}})["total"], 0);
  EXPECT_EQ(query({{"dateStart", "2025-03-06"}, {"dateEnd", "2025-03-06"}})["total"], 1);
}

TEST_F(RiwayatHarga, SearchesNameAndCodeButNotBarcodesAndFiltersByProduct) {
  beli(1, kBox, 1, 2, "2025-03-02 08:00:00");
  beli(2, kPcs, 1, 3, "2025-03-02 09:00:00");
  // A search of nothing but spaces filters nothing, the same as null further down.
  EXPECT_EQ(query({{"search", "   "}})["total"], 2);
  EXPECT_EQ(lines(query({{"search", " pasir "}})), (Lines{"beli 2025-03-02 08:00:00 2"}));
  EXPECT_EQ(lines(query({{"search", "kopi-"}})), (Lines{"beli 2025-03-02 09:00:00 3"}));
  // This is the barcode of the very BOX unit the first row belongs to, and still it finds nothing.
  EXPECT_EQ(query({{"search", "899-GULA"}})["total"], 0);
  EXPECT_EQ(query({{"search", nullptr}})["total"], 2);
  EXPECT_EQ(lines(query({{"idProduk", 2}})), (Lines{"beli 2025-03-02 09:00:00 3"}));
  EXPECT_EQ(query({{"idProduk", 3}})["total"], 0);
}

TEST_F(RiwayatHarga, ClampsTheLimitAndPagesFromOne) {
  // Minute i carries the new price i + 1, so newest first runs from 60 down to 1 and the first
  // price on a page shows how many rows were skipped.
  for (int i = 0; i < 60; ++i) beli(1, kPcs, i, i + 1, fmt::format("2025-03-10 10:{:02}:00", i).c_str());
  // Page 3 of 25 skips 50 rows, which leaves 10 and starts at price 10. Pages below 1 read as page
  // 1 and limits below 1 as a single row, so page 2 with limit -5 skips one row and shows 59. The
  // largest page number must give an empty page, although multiplying it by 200 does not fit in 64
  // bits.
  const std::tuple<std::int64_t, std::int64_t, std::size_t, std::int64_t> cases[] = {
      // page, limit, rows, harga_baru of the first row
      {1, 25, 25, 60}, {3, 25, 10, 10}, {4, 25, 0, 0},  {0, 25, 25, 60},  {-2, 25, 25, 60},
      {1, 0, 1, 60},   {2, 1, 1, 59},   {2, -5, 1, 59}, {1, 500, 60, 60}, {INT64_MAX, 200, 0, 0},
  };
  for (const auto& [page, limit, count, first] : cases) {
    Json got = query({{"page", page}, {"limit", limit}});
    EXPECT_EQ(got["data"].size(), count) << page << " " << limit;
    // The total counts the matching rows, not those on the page, so it stays 60 even past the last
    // page.
    EXPECT_EQ(got["total"], 60);
    if (count > 0) {
      EXPECT_EQ(got["data"][0]["harga_baru"], first) << page << " " << limit;
    }
  }
  // Sixty rows cannot show the upper limit. With 150 more there are 210, and a limit of 500 is cut
  // to 200.
  for (int i = 0; i < 150; ++i) beli(1, kPcs, i, i, "2025-03-11 10:00:00");
  EXPECT_EQ(query({{"limit", 500}})["data"].size(), 200u);
}

TEST_F(RiwayatHarga, DeletedProductsUnitsAndUsersReadAsPlaceholders) {
  beli(77, 55, 1, 2, "2025-03-02 08:00:00", "master", 999);
  Json row = query({})["data"][0];
  EXPECT_EQ(row["kode_produk"], "-");
  EXPECT_EQ(row["nama_produk"], "Produk dihapus");
  EXPECT_EQ(row["nama_satuan"], "-");
  // A missing user reads as null, unlike the product and the unit, which get a text in their
  // place.
  EXPECT_EQ(row["nama_user"], nullptr);
}

TEST_F(RiwayatHarga, OnlyAnActiveAdminReadsIt) {
  for (std::int64_t actor : {test::kKasir, test::kInactiveAdmin, std::int64_t{0}}) {
    // The dates are not dates at all, yet the answer is the refusal by role, so a caller without
    // the right learns nothing about the other arguments.
    auto r = fixture_.run("db_riwayat_harga",
                          {{"actorId", actor}, {"dateStart", "x"}, {"dateEnd", "y"}, {"page", 1}, {"limit", 25}});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "Aksi ini hanya untuk Admin");
  }
}

TEST_F(RiwayatHarga, ListsWhatTheProductSavesRecorded) {
  ProdukInput input = as_input(detail(2));
  input.satuan[0].harga_jual = 5'500;
  ASSERT_TRUE(update_product(db_, test::kAdmin, 2, input));
  // The day comes from SQLite in local time, because date('now') alone gives the UTC day, which
  // can differ from the local one.
  std::string today = db_.query("SELECT date('now','localtime')").first_text().value();
  Json page = query({{"dateStart", today}, {"dateEnd", today}});
  // Only the selling price was changed, so the save must not record a buying row beside it.
  ASSERT_EQ(page["data"].size(), 1u);
  EXPECT_EQ(page["data"][0]["tipe"], "jual");
  EXPECT_EQ(page["data"][0]["harga_lama"], 0);
  EXPECT_EQ(page["data"][0]["harga_baru"], 5'500);
  EXPECT_EQ(page["data"][0]["sumber"], "master");
}

}  // namespace
}  // namespace orven::db
