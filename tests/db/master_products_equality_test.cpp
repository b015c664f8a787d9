// The product list answers exactly what its first, plain form answered: the
// same counts and the same rows in the same order for every sort, direction,
// status, search and page, on a shop full of awkward rows.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "db/codec/unicode_text.h"
#include "db/master_data.h"
#include "db/produk.h"
#include "db/produk/produk_fixture.h"
#include "db/store/page_offset.h"
#include "test_support/short_search_lists.h"

namespace orven::db {
namespace {

// The list's first form: two counts over the category join and the rows paged
// through the smallest-unit join. Rows with equal keys come in the database's
// own order, so the reference pins them by id as the list does.
constexpr std::string_view kProductListReferenceSearch =
    "AND (p.nama_produk LIKE ?1 OR p.kode_produk LIKE ?1 OR EXISTS (SELECT 1 FROM data_produk_satuan sx WHERE "
    "sx.id_produk = p.id_produk AND sx.kode_produk LIKE ?1))";
constexpr std::string_view kProductListReferenceCountAll = "SELECT COUNT(*) FROM data_produk p WHERE 1=1 ";
constexpr std::string_view kProductListReferenceCountFiltered =
    "SELECT COUNT(DISTINCT p.id_produk)\n"
    "FROM data_produk p\n"
    "LEFT JOIN kategori k ON k.id_kategori = p.id_kategori\n"
    "WHERE 1=1";
constexpr std::string_view kProductListReferenceRows =
    "SELECT p.id_produk, p.kode_produk, p.nama_produk, p.merk, p.stok_dasar, p.id_kategori, k.nama_kategori,\n"
    "ps.id_satuan, s.nama_satuan, COALESCE(ps.harga_jual, 0) AS harga_jual, COALESCE(ps.harga_beli, 0) AS "
    "harga_beli, p.is_active\n"
    "FROM data_produk p\n"
    "LEFT JOIN kategori k ON k.id_kategori = p.id_kategori\n"
    "LEFT JOIN (SELECT id_produk, id_satuan, harga_jual, harga_beli FROM data_produk_satuan\n"
    "  WHERE konversi = (SELECT MIN(konversi) FROM data_produk_satuan dps2\n"
    "                    WHERE dps2.id_produk = data_produk_satuan.id_produk)) ps ON ps.id_produk = p.id_produk\n"
    "LEFT JOIN data_satuan s ON s.id_satuan = ps.id_satuan\n"
    "WHERE 1=1";

std::string reference_product_sort(std::string_view field) {
  if (field == "kode_produk") return "p.kode_produk";
  if (field == "nama_kategori") return "k.nama_kategori";
  if (field == "harga_jual") return "harga_jual";
  if (field == "stok_dasar") return "p.stok_dasar";
  return "p.nama_produk";
}

std::string product_list_value(const std::optional<std::string>& v) { return v ? "'" + *v + "'" : "null"; }
std::string product_list_value(const std::optional<std::int32_t>& v) { return v ? std::to_string(*v) : "null"; }

std::string describe_product_list(const ProdukListRow& r) {
  return fmt::format("{}|{}|{}|{}|{}|{}|{}|{}|{}|{}|{}|{}", r.id_produk, r.kode_produk, r.nama_produk,
                     product_list_value(r.merk), r.stok_dasar, product_list_value(r.id_kategori),
                     product_list_value(r.nama_kategori), product_list_value(r.id_satuan),
                     product_list_value(r.nama_satuan), r.harga_jual, r.harga_beli, r.is_active);
}

std::vector<std::string> describe_product_list(const Page<ProdukListRow>& page) {
  std::vector<std::string> out{fmt::format("total={} filtered={}", page.total, page.filtered)};
  for (const ProdukListRow& r : page.data) out.push_back(describe_product_list(r));
  return out;
}

std::optional<std::int32_t> product_list_int(const Query& q, int col) {
  return q.is_null(col) ? std::nullopt : std::optional(q.int32(col));
}

Page<ProdukListRow> reference_product_page(Db& db, const ProdukListRequest& request) {
  std::string status_value = request.status.value_or("aktif");
  std::string status = status_value == "aktif"         ? "AND p.is_active = 1"
                       : status_value == "discontinue" ? "AND p.is_active = 0"
                                                       : "";
  std::string search(trim_white_space(request.search));
  std::string pattern = "%" + search + "%";
  bool searching = !search.empty();
  bool by_kategori = request.kategori >= 1;
  std::string filters = "\n" + status;
  if (searching) filters += fmt::format("\n{}", kProductListReferenceSearch);
  if (by_kategori) filters += searching ? "\nAND p.id_kategori = ?2" : "\nAND p.id_kategori = ?1";
  auto bind_filters = [&](Query& q) {
    int index = 1;
    if (searching) q.bind(index++, pattern);
    if (by_kategori) q.bind(index++, request.kategori);
    return index;
  };
  Page<ProdukListRow> page;
  page.total = db.query_uncached(fmt::format("{}{}", kProductListReferenceCountAll, status)).single_int64();
  {
    auto q = db.query_uncached(fmt::format("{}{}", kProductListReferenceCountFiltered, filters));
    bind_filters(q);
    page.filtered = q.single_int64();
  }
  std::string direction = to_lower(request.sort_dir) == "desc" ? "DESC" : "ASC";
  int limit_param = 1 + (searching ? 1 : 0) + (by_kategori ? 1 : 0);
  auto q = db.query_uncached(fmt::format("{}{}\nORDER BY {} {}, p.id_produk {}\nLIMIT ?{} OFFSET ?{}",
                                         kProductListReferenceRows, filters, reference_product_sort(request.sort_field),
                                         direction, direction, limit_param, limit_param + 1));
  int index = bind_filters(q);
  q.bind(index, request.limit);
  q.bind(index + 1, page_offset(request.page, request.limit));
  while (q.step()) {
    page.data.push_back(ProdukListRow{q.int32(0), q.text(1), q.text(2), q.opt_text(3), q.int64(4),
                                      product_list_int(q, 5), q.opt_text(6), product_list_int(q, 7), q.opt_text(8),
                                      q.int64(9), q.int64(10), q.int32(11)});
  }
  return page;
}

class ProductListEquality : public test::ProdukTest {
 protected:
  // 400 products written straight into the tables, as imported data may be:
  // repeated and case-varied names, "%" and "_" in names, categories missing
  // or unknown, products without units, a smallest unit other than 1, a NULL
  // conversion or price, repeated stocks and prices, every seventh inactive.
  ProductListEquality() {
    db_.exec(
        "INSERT INTO kategori (id_kategori, nama_kategori, slug) VALUES (2, 'Minuman', 'minuman'), "
        "(3, 'alat', 'alat')");
    db_.exec(
        "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < 400) "
        "INSERT INTO data_produk (id_kategori, kode_produk, nama_produk, stok_dasar, merk, is_active) "
        "SELECT CASE x % 5 WHEN 0 THEN NULL WHEN 4 THEN 99 ELSE x % 5 END, "
        "printf('K%03d', (x * 37) % 401), "
        "CASE x % 6 WHEN 0 THEN 'Gula' WHEN 1 THEN 'gula' WHEN 2 THEN printf('Teh %d', x % 13) "
        "WHEN 3 THEN printf('Kopi_%d%%', x % 11) WHEN 4 THEN printf('%d', x % 17) ELSE '' END, "
        "(x * 13) % 9 - 2, CASE WHEN x % 4 = 0 THEN NULL ELSE 'M' || (x % 3) END, x % 7 != 0 FROM n");
    // Every product but each eleventh has a smallest unit; some a conversion
    // of 3 as their smallest, some a second unit, some a NULL price.
    db_.exec(
        "INSERT INTO data_produk_satuan (id_produk, id_satuan, kode_produk, harga_beli, harga_jual, konversi) "
        "SELECT id_produk, 1 + id_produk % 3, printf('899%05d', id_produk * 7), (id_produk * 31) % 50 * 100, "
        "CASE WHEN id_produk % 19 = 0 THEN NULL ELSE (id_produk * 17) % 40 * 250 END, "
        "CASE WHEN id_produk % 8 = 0 THEN 3 ELSE 1 END FROM data_produk WHERE id_produk % 11 != 0");
    db_.exec(
        "INSERT INTO data_produk_satuan (id_produk, id_satuan, kode_produk, harga_beli, harga_jual, konversi) "
        "SELECT id_produk, 2, CASE WHEN id_produk % 2 = 0 THEN printf('BX%04d', id_produk) END, 9000, 12000, "
        "CASE WHEN id_produk % 10 = 0 THEN NULL ELSE 12 END FROM data_produk WHERE id_produk % 3 = 0");
    // Ties that give no product a second row: two packs of 12 above a single
    // smallest unit, two NULL conversions beside one, and products whose only
    // units have NULL conversions (the unit join finds none of them).
    db_.exec(
        "INSERT INTO data_produk_satuan (id_produk, id_satuan, kode_produk, harga_beli, harga_jual, konversi) "
        "SELECT id_produk, 3, printf('PK%04d', id_produk), 8000, 11000, "
        "CASE WHEN id_produk % 10 = 0 THEN NULL ELSE 12 END FROM data_produk "
        "WHERE id_produk % 3 = 0 AND id_produk % 7 IN (0, 1, 2, 3)");
    db_.exec(
        "INSERT INTO data_produk_satuan (id_produk, id_satuan, kode_produk, harga_beli, harga_jual, konversi) "
        "SELECT id_produk, 1 + u.k, printf('NL%04d%d', id_produk, u.k), 100, 200 * u.k, NULL "
        "FROM data_produk, (SELECT 1 AS k UNION ALL SELECT 2) u WHERE id_produk % 11 = 0 AND id_produk % 2 = 0");
    // Letters outside ASCII, which LIKE matches in their own case only.
    db_.exec(
        "INSERT INTO data_produk (id_kategori, kode_produk, nama_produk, stok_dasar, is_active) VALUES "
        "(2, 'ÉCL-1', 'Éclair Kopi', 4, 1), (2, 'ecl-2', 'éclair teh', 0, 1), (3, 'E3', 'ECLAIR', 1, 0);"
        "INSERT INTO data_produk_satuan (id_produk, id_satuan, kode_produk, harga_jual, konversi) "
        "SELECT id_produk, 1, 'ÉX0' || id_produk, 1500, 1 FROM data_produk WHERE kode_produk IN ('ÉCL-1', 'E3')");
    db_.exec("ANALYZE");
  }

  void expect_same_page(const ProdukListRequest& request) {
    ASSERT_EQ(describe_product_list(get_products_paginated(db_, request)),
              describe_product_list(reference_product_page(db_, request)))
        << request.sort_field << " " << request.sort_dir << " " << request.status.value_or("(none)") << " '"
        << request.search << "' kategori " << request.kategori << " page " << request.page << " limit "
        << request.limit;
  }

  void expect_same_pages() {
    const std::vector<std::optional<std::string>> statuses = {std::nullopt, "aktif", "discontinue", "semua"};
    // Every sort and direction over the first, a far, the last and a
    // past-the-end page, page 0 and every row at once.
    const std::vector<std::pair<std::int64_t, std::int64_t>> pages = {{1, 25}, {9, 25}, {14, 25}, {40, 25},
                                                                      {0, 10}, {1, -1}, {3, 0},   {7, 31}};
    for (std::string field : {"nama_produk", "kode_produk", "nama_kategori", "harga_jual", "stok_dasar", "merk"}) {
      for (std::string dir : {"asc", "DESC"}) {
        for (const auto& status : statuses) {
          for (auto [page, limit] : pages) expect_same_page({page, limit, "", 0, field, dir, status});
        }
      }
    }
    // Every search form and category under each status, by name and by price.
    const std::vector<std::string> searches = {
        "",   "  gula ", "TEH 1", "k0",  "899000", "bx00",   "_",      "%",     "1%",  "tidak ada", "PK00", "nl00",
        "Ko", "kopi_1",  "t%h",   "e_l", "éclair", "Éclair", "ÉCLAIR", "clair", "éx0", "ÉX04",      "cl-",  "8"};
    for (const std::string& search : searches) {
      for (std::int64_t kategori : {0, 2, 99, 7}) {
        for (const auto& status : statuses) {
          expect_same_page({1, 25, search, kategori, "nama_produk", "asc", status});
          expect_same_page({2, 10, search, kategori, "harga_jual", "desc", status});
          expect_same_page({1, 10, search, kategori, "harga_jual", "asc", status});
        }
      }
    }
  }
};

TEST_F(ProductListEquality, EveryRequestAnswersAsThePlainListDid) { expect_same_pages(); }

// On a large shop every gram list of a common text is long and the counter
// walks several together; the list then narrows by the gram the plan counted.
TEST_F(ProductListEquality, EveryRequestAnswersAsThePlainListDidWhenEveryGramListIsLong) {
  test::ShortSearchLists lists(0);
  expect_same_pages();
}

// Two units sharing the smallest conversion give the product two rows, and
// paging counts rows: the list still pages exactly as the plain form.
TEST_F(ProductListEquality, ProductsWithTwoSmallestUnitsAreListedOncePerUnitAsBefore) {
  db_.exec(
      "INSERT INTO data_produk_satuan (id_produk, id_satuan, kode_produk, harga_beli, harga_jual, konversi) "
      "SELECT id_produk, 3, NULL, 500, 700, 1 FROM data_produk WHERE id_produk IN (4, 25, 26, 250)");
  expect_same_pages();
}

}  // namespace
}  // namespace orven::db
