/*
 * Reads the movement log through the db_mutasi_stok command, which merges stock-in and stock-out
 * rows into one list, newest first. The fixture writes seven movements for three products, one of
 * which it then deletes, and log() runs the command with March 2025 as its default range. The
 * tests check the row contents, the filters, the clamping of page and limit, and the admin rule.
 * Totals are checked along with the rows, since they must cover every match and not just the page
 * returned.
 */
#include <gtest/gtest.h>

#include "db/mutasi.h"
#include "db/stok/stok_fixture.h"

namespace orven::db {
namespace {

class MutasiLog : public test::StokTest {
 protected:
  // Six of the seven movements fall in March: 10 + 5 + 4 + 6 = 25 in and 3 + 2 = 5 out. These sums
  // recur in the tests below, and the April row must stay out of them.
  MutasiLog() {
    gula_ = product("G-01", "Gula", 0);
    kopi_ = product("K-01", "Kopi", 0);
    std::int64_t hapus = product("H-01", "Hapus", 0);
    movement("stok_masuk", gula_, 10, "2025-03-01 08:00:00", "pembelian", "F-001");
    movement("stok_keluar", gula_, 3, "2025-03-01 09:00:00", "penjualan", "INV-20250301-0001");
    movement("stok_masuk", kopi_, 5, "2025-03-02 10:00:00", " opname", "OPN-1");  // stored with a blank
    movement("stok_masuk", kopi_, 4, "2025-03-03 10:00:00", "opname", "OPN-2");
    movement("stok_keluar", kopi_, 2, "2025-03-31 23:59:59", std::nullopt, std::nullopt);
    movement("stok_keluar", kopi_, 7, "2025-04-01 00:00:00", "penjualan", "INV-20250401-0001");
    movement("stok_masuk", hapus, 6, "2025-03-04 10:00:00", "stok_awal", "AWAL-HAPUS");
    // Deleted only after its movement is written, so the log has a row whose product can no longer
    // be looked up.
    db_.query("DELETE FROM data_produk WHERE id_produk = ?1").bind_all(hapus).run();
  }

  // The three filters are Json so that a case can pass null, which means no filter. The default
  // limit of 30 holds all the March rows on one page.
  Json log(Json search, Json arah, Json sumber, std::int64_t page = 1, std::int64_t limit = 30,
           const std::string& start = "2025-03-01", const std::string& end = "2025-03-31") {
    auto r = run("db_mutasi_stok", {{"actorId", test::kAdmin},
                                    {"dateStart", start},
                                    {"dateEnd", end},
                                    {"search", search},
                                    {"arah", arah},
                                    {"sumber", sumber},
                                    {"page", page},
                                    {"limit", limit}});
    EXPECT_TRUE(r) << (r ? "" : r.error());
    return r ? *r : Json();
  }

  std::int64_t gula_ = 0, kopi_ = 0;
};

// Only two of the six rows fit on this page, yet the totals are those of all six. The deleted
// product's row is kept, with "-" and "Produk dihapus" standing in for its code and name.
TEST_F(MutasiLog, TheLogListsBothTablesNewestFirstWithTotalsOverAllPages) {
  Json page = log(nullptr, nullptr, nullptr, 1, 2);
  EXPECT_EQ(page, Json::parse(R"({"data":[)"
                              R"({"tanggal":"2025-03-31 23:59:59","arah":"keluar","kode_produk":"K-01",)"
                              R"("nama_produk":"Kopi","qty":2,"sumber":"","no_referensi":null},)"
                              R"({"tanggal":"2025-03-04 10:00:00","arah":"masuk","kode_produk":"-",)"
                              R"("nama_produk":"Produk dihapus","qty":6,"sumber":"stok_awal",)"
                              R"("no_referensi":"AWAL-HAPUS"}],)"
                              R"("total":6,"total_masuk":25,"total_keluar":5})"));
}

TEST_F(MutasiLog, FiltersFollowTheirMatchingRules) {
  struct Case {
    const char* what;
    Json search, arah, sumber;
    std::vector<std::string> refs;  // newest first
    std::int64_t masuk, keluar;
  };
  const Case cases[] = {
      {"keluar only", nullptr, "keluar", nullptr, {"", "INV-20250301-0001"}, 0, 5},
      {"masuk only", nullptr, "masuk", nullptr, {"AWAL-HAPUS", "OPN-2", "OPN-1", "F-001"}, 25, 0},
      {"arah is exact-case",
       nullptr,
       "MASUK",
       nullptr,
       {"", "AWAL-HAPUS", "OPN-2", "OPN-1", "INV-20250301-0001", "F-001"},
       25,
       5},
      {"empty arah", nullptr, "", nullptr, {"", "AWAL-HAPUS", "OPN-2", "OPN-1", "INV-20250301-0001", "F-001"}, 25, 5},
      {"sumber trimmed", nullptr, nullptr, "  opname ", {"OPN-2"}, 4, 0},
      {"sumber blank",
       nullptr,
       nullptr,
       "   ",
       {"", "AWAL-HAPUS", "OPN-2", "OPN-1", "INV-20250301-0001", "F-001"},
       25,
       5},
      {"sumber is exact-case", nullptr, nullptr, "Opname", {}, 0, 0},
      {"search a name", "gul", nullptr, nullptr, {"INV-20250301-0001", "F-001"}, 10, 3},
      {"search a code", " k-0 ", nullptr, nullptr, {"", "OPN-2", "OPN-1"}, 9, 2},
      {"deleted product by reference only", "hapus", nullptr, nullptr, {"AWAL-HAPUS"}, 6, 0},
      {"deleted product not by its old name", "Produk dihapus", nullptr, nullptr, {}, 0, 0},
      {"search wildcards", "OPN_", nullptr, nullptr, {"OPN-2", "OPN-1"}, 9, 0},
      {"all filters", "INV", "keluar", "penjualan", {"INV-20250301-0001"}, 0, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Json page = log(c.search, c.arah, c.sumber);
    std::vector<std::string> refs;
    // A null reference is recorded as an empty string, so the "" in the expected lists is the
    // movement of 31 March that has none.
    for (const Json& row : page["data"]) refs.push_back(row["no_referensi"].is_null() ? "" : row["no_referensi"]);
    EXPECT_EQ(refs, c.refs);
    // Holds because each case fits on one page, so rows and total must agree.
    EXPECT_EQ(page["total"], static_cast<std::int64_t>(c.refs.size()));
    EXPECT_EQ(page["total_masuk"], c.masuk);
    EXPECT_EQ(page["total_keluar"], c.keluar);
  }
}

TEST_F(MutasiLog, PagesAndDateBoundsClampAsTheListsDo) {
  struct Case {
    std::int64_t page, limit;
    std::string start, end;
    std::size_t rows;
    std::int64_t total;
  };
  // With 4 rows a page, the six movements split into 4, 2 and 0. The end day counts in full: 31
  // March alone still finds the row of 23:59:59. A start that is no date gives an empty log and no
  // error, unlike the stock card, which refuses it. The huge page must come out empty too,
  // although its offset wouldn't fit in 64 bits.
  const Case cases[] = {
      {1, 0, "2025-03-01", "2025-03-31", 1, 6},
      {1, -4, "2025-03-01", "2025-03-31", 1, 6},
      {0, 4, "2025-03-01", "2025-03-31", 4, 6},
      {-3, 4, "2025-03-01", "2025-03-31", 4, 6},
      {2, 4, "2025-03-01", "2025-03-31", 2, 6},
      {3, 4, "2025-03-01", "2025-03-31", 0, 6},
      {1, 500, "2025-03-01", "2025-03-31", 6, 6},
      {1, 30, "2025-03-31", "2025-03-31", 1, 1},
      {1, 30, "2025-04-01", "2025-04-01", 1, 1},
      {1, 30, " 2025-03-02 ", "2025-03-03", 2, 2},
      {1, 30, "", "2025-03-01", 2, 2},  // an empty start matches every day up to the end
      {1, 30, "nanti", "2025-03-31", 0, 0},
      {std::numeric_limits<std::int64_t>::max(), 200, "2025-03-01", "2025-03-31", 0, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.page) + "/" + std::to_string(c.limit) + " " + c.start + ".." + c.end);
    Json page = log(nullptr, nullptr, nullptr, c.page, c.limit, c.start, c.end);
    EXPECT_EQ(page["data"].size(), c.rows);
    EXPECT_EQ(page["total"], c.total);
  }
}

// The 205 new rows join the six from the fixture, hence a total of 211 beside a page cut to 200.
TEST_F(MutasiLog, LimitAbove200GivesPagesOf200) {
  for (int i = 0; i < 205; ++i) movement("stok_masuk", gula_, 1, "2025-03-10 10:00:00");
  Json page = log(nullptr, nullptr, nullptr, 1, 500);
  EXPECT_EQ(page["data"].size(), 200u);
  EXPECT_EQ(page["total"], 211);
}

// The other arguments are the ones log() sends successfully, so the actor alone causes the
// refusal.
TEST_F(MutasiLog, OnlyAnActiveAdminReadsTheLog) {
  for (std::int64_t actor : {test::kKasir, test::kInactiveAdmin, std::int64_t{0}}) {
    auto r = run("db_mutasi_stok", {{"actorId", actor},
                                    {"dateStart", "2025-03-01"},
                                    {"dateEnd", "2025-03-31"},
                                    {"search", nullptr},
                                    {"arah", nullptr},
                                    {"sumber", nullptr},
                                    {"page", 1},
                                    {"limit", 30}});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "Aksi ini hanya untuk Admin");
  }
}

}  // namespace
}  // namespace orven::db
