// The kept per-product sold totals and the best-seller list read from them:
// the list equals the full-history query it replaced (rows, order, ties) on
// odd data, and after every step of seeded random sale changes the kept
// totals equal a recount from the sale lines.

#include "db/derived/sold_totals.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <random>

#include "db/backup.h"
#include "db/derived/derived_data.h"
#include "db/kasir.h"
#include "db/retur/retur_fixture.h"
#include "db/schema.h"
#include "db/store/planner_statistics.h"
#include "test_support/app_fixture.h"
#include "test_support/test_db.h"

namespace orven::db {
namespace {

// The best-seller query as it summed the whole history on every call: the
// reference the kept totals must answer exactly as.
constexpr std::string_view kReferenceTopProducts =
    "WITH sold AS MATERIALIZED (SELECT id_produk, SUM(jumlah) AS total FROM penjualan_detail "
    "WHERE id_penjualan IN (SELECT id_penjualan FROM penjualan WHERE status != 'void') GROUP BY id_produk), "
    "top AS (SELECT p.id_produk, p.kode_produk, p.nama_produk, p.foto, p.stok_dasar, "
    "COALESCE(sold.total, 0) AS total_terjual FROM data_produk p LEFT JOIN sold ON sold.id_produk = p.id_produk "
    "WHERE p.is_active = 1 ORDER BY total_terjual DESC, p.nama_produk ASC LIMIT ?1) "
    "SELECT t.id_produk, t.kode_produk, t.nama_produk, t.foto, t.stok_dasar, "
    "COALESCE((SELECT ps.harga_jual FROM data_produk_satuan ps WHERE ps.id_produk = t.id_produk "
    "ORDER BY ps.konversi ASC, ps.id ASC LIMIT 1), 0), "
    "COALESCE((SELECT s.nama_satuan FROM data_produk_satuan ps JOIN data_satuan s ON s.id_satuan = ps.id_satuan "
    "WHERE ps.id_produk = t.id_produk ORDER BY ps.konversi ASC, ps.id ASC LIMIT 1), ''), t.total_terjual "
    "FROM top t ORDER BY t.total_terjual DESC, t.nama_produk ASC";

// The totals recounted from the lines, for comparison with the kept ones
// (a kept 0 and no row read alike).
constexpr std::string_view kRecountSold =
    "SELECT id_produk, SUM(jumlah) FROM penjualan_detail "
    "WHERE id_penjualan IN (SELECT id_penjualan FROM penjualan WHERE status != 'void') "
    "GROUP BY id_produk HAVING SUM(jumlah) != 0 ORDER BY id_produk";
// The zero rows are filtered here because the recount drops zero sums too. Both queries give
// product id and total in id order, so their dumped rows compare as plain text.
constexpr std::string_view kKeptSold =
    "SELECT id_produk, total_terjual FROM total_terjual_produk WHERE total_terjual != 0 ORDER BY id_produk";

// Runs the reference query and turns each row into the JSON text of a ProdukTerlaku, so a
// difference in a field, a tie or the row order shows up as a difference between two string lists.
// The columns are read by position and must stay in the order of the final SELECT. foto is read as
// optional, so a product without one is not taken for one with an empty text.
std::vector<std::string> reference_top(Db& db, std::int64_t limit) {
  std::vector<std::string> out;
  auto q = db.query(kReferenceTopProducts);
  q.bind_all(limit);
  while (q.step()) {
    ProdukTerlaku r{q.int64(0), q.text(1), q.text(2), q.opt_text(3), q.int64(4), q.int64(5), q.text(6), q.int64(7)};
    out.push_back(to_json(r).dump());
  }
  return out;
}

// Gives the list under test in the same JSON form as reference_top, so both go through one to_json
// and only the rows themselves can differ.
std::vector<std::string> kept_top(Db& db, std::int64_t limit) {
  std::vector<std::string> out;
  for (const ProdukTerlaku& r : get_top_products(db, limit)) out.push_back(to_json(r).dump());
  return out;
}

std::vector<std::string> pairs(Db& db, std::string_view sql) { return test::dump_rows(db, std::string(sql)); }

// SQLite reads a negative LIMIT as no limit, so -1 compares the whole list and 0 must give an
// empty one. The small limits cut through groups of equal totals, where a wrong tie order would
// show.
constexpr std::int64_t kSoldTotalsLimits[] = {-1, 0, 1, 2, 3, 5, 7, 12, 40};

// ---- The list against its reference on odd data ---------------------------------

class SoldTotalsEquality : public ::testing::Test {
 protected:
  SoldTotalsEquality() : db_(app_.open()) {
    // product() writes id_satuan as u + 1 for up to three units, so ids 2 and 3 need a row here
    // before a product with more than one unit is added.
    db_.exec("INSERT INTO data_satuan (id_satuan, nama_satuan, urutan) VALUES (2, 'PAK', 2), (3, 'DUS', 3)");
  }

  // Adds a product whose code, stock and prices follow from the counter n_, so products that share
  // a name can still be told apart in the lists. The fourth one gets code K-4, stock 12 and a
  // photo; the first three have a null photo.
  std::int64_t product(const std::string& nama, bool active, int units) {
    ++n_;
    db_.query(
           "INSERT INTO data_produk (id_kategori, kode_produk, nama_produk, stok_dasar, is_active, foto) "
           "VALUES (1, ?1, ?2, ?3, ?4, ?5)")
        .bind_all(fmt::format("K-{}", n_), nama, n_ * 3, active,
                  n_ % 4 == 0 ? std::optional<std::string>("foto.png") : std::nullopt)
        .run();
    std::int64_t id = db_.last_insert_id();
    // With n_ = 1 and three units, the conversions are 1, 7 and 1 and the prices 1001, 2001 and
    // 3001. The first and third tie on conversion 1, so the lower row id must win and the list
    // must show 1001. With units = 0 the product has no price or unit row, and the query falls
    // back to 0 and an empty text.
    for (int u = 0; u < units; ++u) {
      // Two units tied on konversi now and then: the row id decides.
      db_.query(
             "INSERT INTO data_produk_satuan (id_produk, id_satuan, kode_produk, harga_jual, harga_beli, konversi) "
             "VALUES (?1, ?2, NULL, ?3, 0, ?4)")
          .bind_all(id, u + 1, 1'000 * (u + 1) + n_, u == 2 ? 1 : u * 6 + 1)
          .run();
    }
    return id;
  }

  // Writes only the sale header. Its totals stay 0 because the best-seller query reads nothing
  // from the header but its id and status.
  void sale(const std::string& id, const std::string& status, const std::string& when) {
    db_.query(
           "INSERT INTO penjualan (id_penjualan, total_item, total_harga, status, created_at) VALUES (?1, 0, 0, ?2, "
           "?3)")
        .bind_all(id, status, when)
        .run();
  }
  // Inserts the line directly instead of through a posting, so the kept totals do not follow it. A
  // test has to call refill_sold_totals after its last line and before it compares the lists.
  void sold(const std::string& id_penjualan, std::int64_t id_produk, std::int64_t jumlah) {
    db_.query(
           "INSERT INTO penjualan_detail (id_penjualan, id_produk, id_satuan, harga_jual, jumlah, subtotal) "
           "VALUES (?1, ?2, 1, 0, ?3, 0)")
        .bind_all(id_penjualan, id_produk, jumlah)
        .run();
  }

  // Compares both lists at every limit. The label names the stage of the test, since one test
  // calls this several times on changing data.
  void expect_same_lists(const std::string& when) {
    for (std::int64_t limit : kSoldTotalsLimits) {
      EXPECT_EQ(kept_top(db_, limit), reference_top(db_, limit)) << when << ", limit " << limit;
    }
  }

  test::AppFixture app_;
  Db db_;
  int n_ = 0;
};

TEST_F(SoldTotalsEquality, TheListEqualsTheFullHistoryQueryOnOddData) {
  // The fixed seed gives the same odd data on each run of a build. The distribution's algorithm is
  // left to the standard library, so another library may draw other values from the same seed.
  std::mt19937_64 rng(20260101);
  auto pick = [&](std::int64_t lo, std::int64_t hi) {
    return std::uniform_int_distribution<std::int64_t>(lo, hi)(rng);
  };
  // Names repeat and differ by case only, so equal totals meet equal names.
  const std::vector<std::string> names = {"Sama", "sama", "Apel", "apel", "Zaitun", "Sama", "Beras", "", "Kopi"};
  std::vector<std::int64_t> ids;
  // About one product in six is inactive, and the unit count runs from 0 to 3, so the list also
  // meets products with no unit at all.
  for (int i = 0; i < 60; ++i) {
    ids.push_back(product(names[pick(0, names.size() - 1)], pick(0, 5) > 0, static_cast<int>(pick(0, 3))));
  }
  // Nothing is sold yet, so every total is 0 and the name alone decides the order. This is where
  // repeated names and names differing by case weigh most.
  expect_same_lists("before any sale");

  // Odd timestamps and statuses: bare dates, a "T", short text, a credit
  // status; quantities of 0 and below, as an old file may carry them.
  const std::vector<std::string> whens = {"2024-02-29", "2024-03-01T08:00:00", "2024", "2025-12-31 23:59:59", "x"};
  // Only 'void' is left out of the reference sum, so 'kredit' has to count like 'selesai'. The
  // repeated 'selesai' makes it three draws in five.
  const std::vector<std::string> statuses = {"selesai", "selesai", "void", "kredit", "selesai"};
  for (int s = 0; s < 80; ++s) {
    std::string id = fmt::format("INV-{:03}", s);
    sale(id, statuses[pick(0, statuses.size() - 1)], whens[pick(0, whens.size() - 1)]);
    // Each sale gets one to four lines on products drawn independently, so a product can occur
    // twice in one sale and inactive products get sales too. About one line in ten has a quantity
    // from -3 to 0, the others from 1 to 3.
    for (std::int64_t l = pick(1, 4); l > 0; --l) {
      sold(id, ids[pick(0, ids.size() - 1)], pick(0, 9) == 0 ? pick(-3, 0) : pick(1, 3));
    }
  }
  // The lines above went around the postings, so the kept totals have to be recounted before they
  // can be compared.
  refill_sold_totals(db_);
  expect_same_lists("after the sales");

  // New statistics can make SQLite choose another plan for either query. The lists are compared
  // again because rows that only happened to come out in the right order would move now.
  refresh_planner_statistics(db_);
  db_.exec("ANALYZE");
  expect_same_lists("with the planner's statistics");
}

// With no sales, active products by name; the smallest unit gives price and
// unit even when two units share it.
TEST_F(SoldTotalsEquality, UnsoldProductsFillTheListByNameAsBefore) {
  // The tests below refer to these products by the ids 1 to 5, in this order, so adding one before
  // them would shift the sales to other products. Each has three units, of which the first and
  // third share conversion 1.
  for (const char* nama : {"b", "A", "a", "B", "A"}) product(nama, true, 3);
  // Its name sorts before all the others, so it would head the list of unsold products if the
  // active filter were lost.
  product("0 nonaktif", false, 1);
  expect_same_lists("no sales");
  // The void sale leaves product 2 at 0 although 5 were entered, product 4 ends at 2 - 2 = 0 and
  // product 1 at -1. Products 2 to 5 therefore tie at 0 and are ordered by name, and product 1
  // comes last, behind products that were never sold.
  sale("INV-1", "void", "2025-01-01 10:00:00");
  sold("INV-1", 2, 5);
  sale("INV-2", "selesai", "2025-01-01 10:00:00");
  sold("INV-2", 4, 2);
  sold("INV-2", 4, -2);  // sold, and 0 in total
  sold("INV-2", 1, -1);  // below the unsold
  refill_sold_totals(db_);
  expect_same_lists("a void sale, a zero and a negative total");
}

// On a file whose statistics tell a large catalogue, the list walks the kept
// totals from the top and the name index, never every product or sale line.
TEST_F(SoldTotalsEquality, TheListIsAnIndexWalkOnAFileWithStatistics) {
  db_.exec("INSERT INTO penjualan (id_penjualan, total_item, total_harga, status) VALUES ('INV-1', 0, 0, 'selesai')");
  // Each name is shared by eight products, every seventh product is inactive and every third has a
  // line of 1 to 11 pieces. The table holds both many sold and many unsold rows, so neither part
  // of the list is trivially small.
  for (int i = 0; i < 400; ++i) {
    std::int64_t id = product(fmt::format("Produk {}", i % 50), i % 7 != 0, 1);
    if (i % 3 == 0) sold("INV-1", id, i % 11 + 1);
  }
  // The order matters: the totals are filled first, so that the statistics gathered next describe
  // a filled table and the planner weighs its index by real sizes.
  refill_sold_totals(db_);
  refresh_planner_statistics(db_);
  db_.exec("ANALYZE");
  std::string plan;
  // EXPLAIN QUERY PLAN describes the statement without running it, so the limit can stay unbound.
  // Column 3 holds the text of each plan step; the steps are joined with a newline after each,
  // which the last check below depends on.
  auto q = db_.query_uncached("EXPLAIN QUERY PLAN " + std::string(top_products_sql()));
  while (q.step()) plan += q.text(3) + "\n";
  // The totals have to be reached by two range seeks, one above and one below a bound, both
  // answered from the index alone. Each product is then fetched by its primary key.
  for (const char* step : {"SEARCH t USING COVERING INDEX idx_total_terjual_produk_urut (total_terjual>?)",
                           "SEARCH t USING COVERING INDEX idx_total_terjual_produk_urut (total_terjual<?)",
                           "SEARCH p USING INTEGER PRIMARY KEY (rowid=?)"}) {
    EXPECT_NE(plan.find(step), std::string::npos) << step << " in\n" << plan;
  }
  // The unsold by name: the name index, or the active products' one.
  EXPECT_TRUE(plan.find("SCAN p USING INDEX idx_produk_nama") != std::string::npos ||
              plan.find("SEARCH p USING INDEX idx_produk_aktif_nama (is_active=?)") != std::string::npos)
      << plan;
  EXPECT_EQ(plan.find("penjualan_detail"), std::string::npos) << plan;
  // The newline is part of the match: a full table scan prints "SCAN p" and ends there, while the
  // permitted walk of the name index goes on with "USING INDEX".
  EXPECT_EQ(plan.find("SCAN p\n"), std::string::npos) << plan;
}

// ---- The kept totals follow every posting ---------------------------------------

class SoldTotalsRandom : public test::SaleChangeTest, public ::testing::WithParamInterface<std::uint64_t> {
 protected:
  // The generator is seeded before the first pick, so the opening stocks depend on the seed as
  // well as the steps.
  void SetUp() override {
    rng_.seed(GetParam());
    // Each entry is unit id, conversion, buying price and selling price. Unit 2 exists only on the
    // first product and unit 3 only on the third, which is how random_lines comes to ask for a
    // unit a product lacks. The third product sells below its buying price.
    const std::vector<std::vector<test::UnitPrices>> shapes = {
        {{1, 1, 100, 150}, {2, 6, 600, 800}}, {{1, 1, 100, 1'200}}, {{1, 1, 100, 90}, {3, 12, 1'200, 1'000}}};
    for (std::size_t i = 0; i < shapes.size(); ++i) {
      // The first and third products are both named "Produk", so equal totals between them meet
      // equal names.
      products_.push_back(product("P-" + std::to_string(i), i == 1 ? "Sama" : "Produk", pick(20, 60), shapes[i]));
    }
    // Never sold, and inactive: both still shape the list.
    product("U-1", "Belum laku", 5);
    product("U-2", "Nonaktif", 5);
    // The product is switched off after it was added, and the reference filters on is_active, so
    // it must be missing even from the unlimited list.
    db_.exec("UPDATE data_produk SET is_active = 0 WHERE kode_produk = 'U-2'");
  }

  std::int64_t pick(std::int64_t lo, std::int64_t hi) {
    return std::uniform_int_distribution<std::int64_t>(lo, hi)(rng_);
  }

  // Builds one to four lines for a checkout or an edit. Products are drawn independently, so the
  // same one may occur on several lines of a sale.
  std::vector<db::CheckoutItem> random_lines() {
    std::vector<db::CheckoutItem> items;
    for (std::int64_t n = pick(1, 4); n > 0; --n) {
      std::int64_t id = products_[pick(0, products_.size() - 1)];
      // Unit 1 always exists; now and then a pack unit the product may lack,
      // or more than the stock holds: refusals that must roll back.
      std::int64_t unit = pick(0, 4) == 0 ? pick(2, 3) : 1;
      // One line in ten asks for 500, far above the opening stock of at most 60. One in five asks
      // for unit 2 or 3.
      items.push_back(line(id, unit, 100, pick(0, 9) == 0 ? 500 : pick(1, 4), pick(0, 6) == 0));
    }
    return items;
  }

  // Picks among all sales, void ones included, so edits, voids and returns are also tried on sales
  // that are no longer open. An empty text means there is no sale yet, and the callers test for
  // it.
  std::string any_sale() {
    auto ids = rows("SELECT id_penjualan FROM penjualan ORDER BY id_penjualan");
    return ids.empty() ? std::string() : ids[pick(0, ids.size() - 1)];
  }

  // Makes one random change and returns a text saying what happened. Out of ten draws four are
  // checkouts, two edits, and one each a void, a return, a cancelled return and a FIFO rebuild. A
  // refusal is an ordinary outcome here: it goes into the text, and the totals are compared after
  // it just the same.
  std::string step() {
    switch (pick(0, 9)) {
      case 0:
      case 1:
      case 2:
      case 3: {
        auto r = db::checkout(db_, sale(random_lines()));
        return r ? "checkout" : "checkout refused: " + r.error();
      }
      case 4:
      case 5: {
        std::string id = any_sale();
        if (id.empty()) return "no sale to edit";
        auto items = random_lines();
        // The input carries its amounts beside the lines, so the total is summed from the lines
        // just drawn.
        std::int64_t total = 0;
        for (const auto& i : items) total += i.subtotal;
        db::UpdatePenjualanInput in{id,
                                    test::kSaleAdmin,
                                    std::nullopt,
                                    static_cast<double>(total),
                                    0,
                                    static_cast<double>(total),
                                    static_cast<double>(total),
                                    items};
        auto r = db::update_sale(db_, in);
        return r ? "edit " + id : "edit refused: " + r.error();
      }
      case 6: {
        std::string id = any_sale();
        if (id.empty()) return "no sale to void";
        auto r = db::void_sale(db_, test::kSaleAdmin, id, "acak");
        return r ? "void " + id : "void refused: " + r.error();
      }
      case 7: {
        std::string id = any_sale();
        if (id.empty()) return "no sale to return";
        // Product and unit come back as one text such as "3 1", which is split again below. The
        // return asks for a quantity of 1 in the unit of the chosen line.
        auto lines = test::dump_rows(db_,
                                     "SELECT id_produk || ' ' || id_satuan FROM penjualan_detail WHERE "
                                     "id_penjualan = '" +
                                         id + "' ORDER BY id_penjualan_detail");
        if (lines.empty()) return "no line to return";
        std::int64_t id_produk = 0, id_satuan = 0;
        std::sscanf(lines[pick(0, lines.size() - 1)].c_str(), "%ld %ld", &id_produk, &id_satuan);
        auto r = db::create_return(db_, retur(id, {{id_produk, id_satuan, 1}}));
        return r ? "return of " + id : "return refused: " + r.error();
      }
      case 8: {
        // Only returns with status 'selesai' are drawn, unlike any_sale, which does not look at
        // the status.
        auto ids = rows("SELECT id_retur FROM retur_penjualan WHERE status = 'selesai' ORDER BY id_retur");
        if (ids.empty()) return "no return to cancel";
        auto r = db::cancel_return(db_, test::kSaleAdmin, std::stoll(ids[pick(0, ids.size() - 1)]), "acak");
        return r ? "return cancelled" : "cancel refused: " + r.error();
      }
      // A rebuild of the FIFO layers is no sale change, so the kept totals must still match the
      // recount after it.
      default: {
        auto r = db::rebuild_fifo(db_);
        return r ? "fifo rebuilt" : "rebuild refused: " + r.error();
      }
    }
  }

  // Compares the kept rows with a recount, then the list read from them with the reference. The
  // fixture has four active products, so -1 shows all of them and 3 cuts one off.
  void expect_kept_equals_recount(const std::string& what) {
    EXPECT_EQ(pairs(db_, kKeptSold), pairs(db_, kRecountSold)) << what;
    for (std::int64_t limit : {std::int64_t{-1}, std::int64_t{3}}) {
      EXPECT_EQ(kept_top(db_, limit), reference_top(db_, limit)) << what << ", limit " << limit;
    }
  }

  std::mt19937_64 rng_;
  std::vector<std::int64_t> products_;
};

TEST_P(SoldTotalsRandom, KeptTotalsEqualARecountAfterEveryStep) {
  for (int n = 1; n <= 120; ++n) {
    std::string what = step();
    expect_kept_equals_recount(fmt::format("seed {} step {}: {}", GetParam(), n, what));
    // Stops at the first difference, since a wrong total would stay wrong and fail the later steps
    // too. The label already names the seed and step.
    if (HasFailure()) return;
  }
  ASSERT_TRUE(wipe_business_data(db_));
  // Reads the table without the filter on zero, so the wipe must remove the rows and not just set
  // their totals to 0.
  EXPECT_TRUE(pairs(db_, "SELECT * FROM total_terjual_produk").empty());
  expect_kept_equals_recount("after the wipe");
}

INSTANTIATE_TEST_SUITE_P(Seeds, SoldTotalsRandom, ::testing::Values(1, 2, 3, 4));

// ---- Made at start ---------------------------------------------------------------

class SoldTotalsStart : public ::testing::Test {
 protected:
  SoldTotalsStart() : db_(app_.open()) {}
  // Writes three sales directly, around the postings. The lines of INV-1 and INV-3 add up to 4 + 2
  // = 6 and the 9 of INV-2 are void, so a correct fill gives the row "1|6".
  void sales() {
    test::add_product(db_, "P-1", "Teh", 10, {test::UnitPrices{1, 1, 100, 150}});
    db_.exec(
        "INSERT INTO penjualan (id_penjualan, total_item, total_harga, status) VALUES "
        "('INV-1', 1, 0, 'selesai'), ('INV-2', 1, 0, 'void'), ('INV-3', 1, 0, 'selesai');"
        "INSERT INTO penjualan_detail (id_penjualan, id_produk, id_satuan, harga_jual, jumlah, subtotal) VALUES "
        "('INV-1', 1, 1, 0, 4, 0), ('INV-2', 1, 1, 0, 9, 0), ('INV-3', 1, 1, 0, 2, 0)");
  }
  test::AppFixture app_;
  Db db_;
};

TEST_F(SoldTotalsStart, AFileAtTheLatestVersionWithoutTheTableGetsItFilledAtStart) {
  // The version number stays at the latest while the table is gone, so the version alone cannot
  // tell the start that something has to be made.
  db_.exec("DROP TABLE total_terjual_produk");
  sales();
  auto outcome = run_migrations(db_, std::nullopt);
  ASSERT_TRUE(outcome) << outcome.error();
  EXPECT_EQ(db_.query("PRAGMA user_version").single_int64(), LATEST_SCHEMA_VERSION);
  EXPECT_EQ(pairs(db_, kKeptSold), (std::vector<std::string>{"1|6"}));
  // SQLite drops a table's indexes together with the table, so the index has to be made again as
  // well.
  EXPECT_EQ(pairs(db_, "SELECT name FROM sqlite_master WHERE name = 'idx_total_terjual_produk_urut'"),
            (std::vector<std::string>{"idx_total_terjual_produk_urut"}));
}

// A table that exists is left as it is: the start does not recount it, and a
// second run changes nothing.
TEST_F(SoldTotalsStart, TheEnsureStepRunTwiceKeepsWhatIsThere) {
  sales();
  ensure_derived_data(db_);
  EXPECT_TRUE(pairs(db_, kKeptSold).empty()) << "lines written around the postings are not counted at start";
  // The explicit refill does recount. The two ensure calls after it must leave 6 in place; adding
  // the lines a second time would give 12.
  refill_derived_data(db_);
  ensure_derived_data(db_);
  ensure_derived_data(db_);
  EXPECT_EQ(pairs(db_, kKeptSold), (std::vector<std::string>{"1|6"}));
}

}  // namespace
}  // namespace orven::db
