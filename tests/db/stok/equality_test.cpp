// The stock list and the stock check answer exactly what their first, plain
// forms answered, on a shop of awkward rows and deliberate inconsistencies.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "db/codec/unicode_text.h"
#include "db/stok.h"
#include "db/stok/stok_fixture.h"
#include "db/store/page_offset.h"

namespace orven::db {
namespace {

// The stock list's first form: every row joined before the page was cut.
constexpr std::string_view kStokEqualityListRows =
    "SELECT p.id_produk, p.kode_produk, p.nama_produk, k.nama_kategori, p.stok_dasar, "
    "COALESCE((SELECT s.nama_satuan FROM data_produk_satuan ps JOIN data_satuan s ON s.id_satuan = ps.id_satuan "
    "WHERE ps.id_produk = p.id_produk ORDER BY ps.konversi ASC, ps.id ASC LIMIT 1), '-') "
    "FROM data_produk p LEFT JOIN kategori k ON k.id_kategori = p.id_kategori WHERE {} "
    "ORDER BY p.nama_produk COLLATE NOCASE, p.id_produk LIMIT ? OFFSET ?";

// The stock check's first form: two correlated sums per product. Products of
// equal names come in the database's own order, so the reference pins them by
// id as the check does.
constexpr std::string_view kStokEqualityCheck =
    "SELECT id_produk, kode_produk, nama_produk, stok_dasar, masuk, keluar FROM ("
    "SELECT p.id_produk, p.kode_produk, p.nama_produk, p.stok_dasar, "
    "COALESCE((SELECT SUM(m.qty) FROM stok_masuk m WHERE m.id_produk = p.id_produk), 0) AS masuk, "
    "COALESCE((SELECT SUM(k.qty) FROM stok_keluar k WHERE k.id_produk = p.id_produk), 0) AS keluar "
    "FROM data_produk p) WHERE stok_dasar != masuk - keluar ORDER BY nama_produk ASC, id_produk ASC";

class StokEquality : public test::StokTest {
 protected:
  // 300 products of repeated and case-varied names in three categories (one
  // unknown), some without a unit, every ninth inactive; movements on odd
  // timestamps (bare dates, "T", short text) that match the stock for most
  // products and miss it on purpose for some.
  StokEquality() {
    db_.exec("INSERT INTO kategori (id_kategori, nama_kategori, slug) VALUES (2, 'Minuman', 'minuman')");
    db_.exec(
        "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < 300) "
        "INSERT INTO data_produk (id_kategori, kode_produk, nama_produk, stok_dasar, is_active) "
        "SELECT CASE x % 4 WHEN 0 THEN NULL WHEN 3 THEN 77 ELSE x % 4 END, printf('S%03d', x), "
        "CASE x % 5 WHEN 0 THEN 'beras' WHEN 1 THEN 'Beras' WHEN 2 THEN printf('Minyak %d', x % 9) "
        "WHEN 3 THEN printf('a_%d', x % 7) ELSE '' END, 0, x % 9 != 0 FROM n");
    db_.exec(
        "INSERT INTO data_produk_satuan (id_produk, id_satuan, kode_produk, harga_beli, harga_jual, konversi) "
        "SELECT id_produk, 1 + id_produk % 3, NULL, 0, 0, 1 + id_produk % 2 FROM data_produk "
        "WHERE id_produk % 10 != 0");
    std::mt19937_64 random(37);
    const std::vector<std::string> dates = {"2025-01-05", "2025-01-05 08:00:00", "2025-02-01T10:30:00",
                                            "2025-0",     "2024-12-31 23:59:59", "2025-03"};
    for (int i = 0; i < 2000; ++i) {
      std::int64_t id = 1 + static_cast<std::int64_t>(random() % 300);
      std::int64_t qty = 1 + static_cast<std::int64_t>(random() % 40);
      const std::string& tanggal = dates[random() % dates.size()];
      movement(random() % 3 == 0 ? "stok_keluar" : "stok_masuk", id, qty, tanggal);
    }
    // The stock agrees with the movements, then some products are knocked out
    // of line: some above, some below, one by a negative stock.
    db_.exec(
        "UPDATE data_produk SET stok_dasar = "
        "COALESCE((SELECT SUM(qty) FROM stok_masuk m WHERE m.id_produk = data_produk.id_produk), 0) - "
        "COALESCE((SELECT SUM(qty) FROM stok_keluar k WHERE k.id_produk = data_produk.id_produk), 0)");
    db_.exec("UPDATE data_produk SET stok_dasar = stok_dasar + 3 WHERE id_produk % 17 = 0");
    db_.exec("UPDATE data_produk SET stok_dasar = stok_dasar - 1 WHERE id_produk % 23 = 0");
    db_.exec("UPDATE data_produk SET stok_dasar = -5 WHERE id_produk = 100");
    db_.exec("ANALYZE");
  }

  std::vector<std::string> reference_stock_page(const StokListRequest& request) {
    std::string filter = "p.is_active = 1";
    std::string pattern(trim_white_space(request.search));
    bool searching = !pattern.empty();
    if (searching) filter += " AND (p.nama_produk LIKE ? OR p.kode_produk LIKE ?)";
    if (request.id_kategori) filter += " AND p.id_kategori = ?";
    pattern = "%" + pattern + "%";
    auto count = db_.query_uncached("SELECT COUNT(*) FROM data_produk p WHERE " + filter);
    auto q = db_.query_uncached(fmt::format(kStokEqualityListRows, filter));
    int i = 1;
    if (searching) {
      count.bind(i, pattern);
      q.bind(i++, pattern);
      count.bind(i, pattern);
      q.bind(i++, pattern);
    }
    if (request.id_kategori) {
      count.bind(i, *request.id_kategori);
      q.bind(i++, *request.id_kategori);
    }
    std::int64_t limit = std::clamp<std::int64_t>(request.limit, 1, 200);
    q.bind(i, limit);
    q.bind(i + 1, page_offset(request.page, limit));
    std::vector<std::string> out{fmt::format("total={}", count.single_int64())};
    while (q.step()) {
      out.push_back(fmt::format("{}|{}|{}|{}|{}|{}", q.int64(0), q.text(1), q.text(2), q.opt_text(3).value_or("null"),
                                q.int64(4), q.text(5)));
    }
    return out;
  }

  std::vector<std::string> stock_page(const StokListRequest& request) {
    auto page = get_stock_list(db_, test::kAdmin, request);
    EXPECT_TRUE(page) << (page ? "" : page.error());
    if (!page) return {};
    std::vector<std::string> out{fmt::format("total={}", page->total)};
    for (const StokRow& r : page->data) {
      out.push_back(fmt::format("{}|{}|{}|{}|{}|{}", r.id_produk, r.kode_produk, r.nama_produk,
                                r.nama_kategori.value_or("null"), r.stok_dasar, r.nama_satuan_dasar));
    }
    return out;
  }

  std::vector<std::string> reference_check() {
    std::vector<std::string> out;
    auto q = db_.query_uncached(kStokEqualityCheck);
    while (q.step()) {
      out.push_back(
          fmt::format("{}|{}|{}|{}|{}|{}", q.int64(0), q.text(1), q.text(2), q.int64(3), q.int64(4), q.int64(5)));
    }
    return out;
  }

  std::vector<std::string> check() {
    std::vector<std::string> out;
    for (const KonsistensiStokRow& r : check_stock_consistency(db_)) {
      out.push_back(fmt::format("{}|{}|{}|{}|{}|{}", r.id_produk, r.kode_produk, r.nama_produk, r.stok_dasar,
                                r.total_masuk, r.total_keluar));
    }
    return out;
  }
};

TEST_F(StokEquality, TheStockListPagesAsThePlainListDid) {
  const std::vector<std::pair<std::int64_t, std::int64_t>> pages = {{1, 20}, {6, 20}, {14, 20}, {30, 20},
                                                                    {0, 5},  {1, 0},  {2, 500}};
  for (std::string search : {"", " beras", "MINYAK 1", "a_", "_", "%", "s0", "tidak ada"}) {
    for (std::optional<std::int64_t> kategori : {std::optional<std::int64_t>(), std::optional<std::int64_t>(2),
                                                 std::optional<std::int64_t>(77), std::optional<std::int64_t>(5)}) {
      for (auto [page, limit] : pages) {
        StokListRequest request{search, kategori, page, limit};
        ASSERT_EQ(stock_page(request), reference_stock_page(request))
            << "'" << search << "' kategori " << kategori.value_or(0) << " page " << page << " limit " << limit;
      }
    }
  }
}

TEST_F(StokEquality, TheStockCheckFindsTheSameProductsAsThePlainCheck) {
  std::vector<std::string> found = check();
  EXPECT_EQ(found, reference_check());
  // The knocked-out products are there (ids 17, 23, 34, ... and 100).
  EXPECT_GE(found.size(), 25u);
  // A stock that agrees again drops out of both.
  db_.exec(
      "UPDATE data_produk SET stok_dasar = "
      "COALESCE((SELECT SUM(qty) FROM stok_masuk m WHERE m.id_produk = data_produk.id_produk), 0) - "
      "COALESCE((SELECT SUM(qty) FROM stok_keluar k WHERE k.id_produk = data_produk.id_produk), 0) "
      "WHERE id_produk = 100");
  EXPECT_EQ(check(), reference_check());
  EXPECT_EQ(check().size(), found.size() - 1);
}

TEST_F(StokEquality, AMovementOfARemovedProductIsIgnoredByBoth) {
  movement("stok_masuk", 9999, 5, "2025-01-01");
  EXPECT_EQ(check(), reference_check());
}

}  // namespace
}  // namespace orven::db
