// The product list of the Admin's product screen: one page of products with
// the prices of their smallest unit, built from fixed fragments only.

#include <fmt/format.h>

#include "base/log.h"
#include "db/derived/product_list.h"
#include "db/derived/product_search.h"
#include "db/master_data.h"
#include "db/master_data/paged_list.h"
#include "db/produk.h"

namespace orven::db {
namespace {

constexpr std::string_view kProductStatusAktif = "AND p.is_active = 1";
constexpr std::string_view kProductStatusDiscontinue = "AND p.is_active = 0";
// A unit barcode matches through one pass over the unit rows, as the cashier's
// search does, rather than one probe per product.
constexpr std::string_view kProductSearch =
    "AND (p.nama_produk LIKE ?1 OR p.kode_produk LIKE ?1 OR p.id_produk IN (SELECT sx.id_produk FROM "
    "data_produk_satuan sx WHERE sx.kode_produk LIKE ?1))";
// The active products are searched among the counter's kept candidates of
// the grams of the text (every match holds each of its grams), each checked
// with the same LIKE, through its own units rather than a pass over all.
constexpr std::string_view kProductSearchAmongCandidates =
    "AND (p.nama_produk LIKE ?1 OR p.kode_produk LIKE ?1 OR EXISTS (SELECT 1 FROM data_produk_satuan sx WHERE "
    "sx.id_produk = p.id_produk AND sx.kode_produk LIKE ?1))";
constexpr std::string_view kProductSearchCandidates[] = {
    "AND p.id_produk IN (SELECT g.id_produk FROM cari_produk_teks t CROSS JOIN cari_produk g ON g.kunci = t.rowid "
    "WHERE cari_produk_teks MATCH ?2)",
    "AND p.id_produk IN (SELECT g.id_produk FROM cari_produk_teks t CROSS JOIN cari_produk g ON g.kunci = t.rowid "
    "WHERE cari_produk_teks MATCH ?3)"};
// No product holds one of the grams of the text.
constexpr std::string_view kProductSearchNoCandidate = "AND 0";
constexpr std::string_view kProductKategori[] = {"AND p.id_kategori = ?1", "AND p.id_kategori = ?2"};
constexpr std::string_view kProductCountAll = "SELECT COUNT(*) FROM data_produk p WHERE 1=1 ";
// The category join can add no row (its key is unique) and no filter reads
// it, so the products are counted without it and without DISTINCT.
constexpr std::string_view kProductCountFiltered = "SELECT COUNT(*) FROM data_produk p WHERE 1=1";
constexpr std::string_view kProductRows =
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
// The ids of one page, found before any unit row is joined: a far page then
// skips product ids only, not fully joined rows.
constexpr std::string_view kProductPageIds = "SELECT p.id_produk FROM data_produk p\nWHERE 1=1";
// A sort key as the joined rows name it and as the page-ids query computes it.
struct ProductSortColumn {
  std::string_view field;
  std::string_view row_key;
  std::string_view page_key;  // empty: the page ids come from the kept price keys
};

// The category name of p, null without one, as the category join gives it;
// a join here would make every skipped id read its product row.
constexpr std::string_view kProductKategoriKey =
    "(SELECT k.nama_kategori FROM kategori k WHERE k.id_kategori = p.id_kategori)";
// The price sort walks the kept price keys (idx_urut_harga_produk*) in the
// sort order; the products are joined only for a search or a category.
constexpr std::string_view kProductPricePageIds = "SELECT h.id_produk FROM urut_harga_produk h\nWHERE 1=1";
constexpr std::string_view kProductPricePageIdsJoined =
    "SELECT h.id_produk FROM urut_harga_produk h JOIN data_produk p ON p.id_produk = h.id_produk\nWHERE 1=1";
constexpr std::string_view kProductPriceStatusAktif = "AND h.is_active = 1";
constexpr std::string_view kProductPriceStatusDiscontinue = "AND h.is_active = 0";

constexpr ProductSortColumn kProductSort[] = {{"nama_produk", "p.nama_produk", "p.nama_produk"},
                                              {"kode_produk", "p.kode_produk", "p.kode_produk"},
                                              {"nama_kategori", "k.nama_kategori", kProductKategoriKey},
                                              {"harga_jual", "harga_jual", {}},
                                              {"stok_dasar", "p.stok_dasar", "p.stok_dasar"}};

// The status filter, spelled for the products (p) or the kept price keys (h).
std::string_view product_status_fragment(const std::optional<std::string>& status, bool price_keys = false) {
  std::string_view value = status ? std::string_view(*status) : "aktif";
  if (value == "aktif") return price_keys ? kProductPriceStatusAktif : kProductStatusAktif;
  if (value == "discontinue") return price_keys ? kProductPriceStatusDiscontinue : kProductStatusDiscontinue;
  return {};
}

const ProductSortColumn& product_sort_column(std::string_view field) {
  for (const ProductSortColumn& c : kProductSort) {
    if (c.field == field) return c;
  }
  return kProductSort[0];
}

}  // namespace

Page<ProdukListRow> get_products_paginated(Db& db, const ProdukListRequest& request) {
  Page<ProdukListRow> page;
  std::string_view status = product_status_fragment(request.status);
  std::string_view search = trim_white_space(request.search);
  std::string pattern = like_pattern(search);
  bool searching = !search.empty();
  bool by_kategori = request.kategori >= 1;

  // The kept candidates cover the active products only.
  std::optional<std::string> gram;
  bool no_candidate = false;
  if (searching && status == kProductStatusAktif) {
    ProductSearchPlan plan = plan_product_search(db, search);
    // Every match holds every gram of the text: the candidates are the
    // products that hold the grams the counter would walk.
    if (plan.source == ProductSearchPlan::Source::Grams || plan.source == ProductSearchPlan::Source::AllGrams) {
      gram = plan.match;
      no_candidate = !plan.match;
    }
  }
  std::string narrowing;
  if (searching)
    narrowing += fmt::format("\n{}", gram || no_candidate ? kProductSearchAmongCandidates : kProductSearch);
  if (by_kategori) narrowing += fmt::format("\n{}", kProductKategori[searching ? 1 : 0]);
  if (gram) narrowing += fmt::format("\n{}", kProductSearchCandidates[by_kategori ? 1 : 0]);
  if (no_candidate) narrowing += fmt::format("\n{}", kProductSearchNoCandidate);
  std::string filters = fmt::format("\n{}{}", status, narrowing);
  auto bind_filters = [&](Query& q) {
    int index = 1;
    if (searching) q.bind(index++, pattern);
    if (by_kategori) q.bind(index++, request.kategori);
    if (gram) q.bind(index++, *gram);
    return index;
  };

  page.total = db.query(fmt::format("{}{}", kProductCountAll, status)).single_int64();
  if (searching || by_kategori) {
    auto q = db.query(fmt::format("{}{}", kProductCountFiltered, filters));
    bind_filters(q);
    page.filtered = q.single_int64();
  } else {
    page.filtered = page.total;
  }
  // Rows with equal keys come in id order, the order an index walk gives them.
  std::string_view direction = to_lower(request.sort_dir) == "desc" ? "DESC" : "ASC";
  const ProductSortColumn& sort = product_sort_column(request.sort_field);
  int limit_param = 1 + (searching ? 1 : 0) + (by_kategori ? 1 : 0) + (gram ? 1 : 0);
  std::string sql;
  if (db.query(kProductListSharedSmallestUnit).single_int64() == 0) {
    std::string page_ids;
    if (sort.page_key.empty()) {
      page_ids = fmt::format("{}\n{}{}\nORDER BY h.harga {}, h.id_produk {}\nLIMIT ?{} OFFSET ?{}",
                             searching || by_kategori ? kProductPricePageIdsJoined : kProductPricePageIds,
                             product_status_fragment(request.status, true), narrowing, direction, direction,
                             limit_param, limit_param + 1);
    } else {
      page_ids = fmt::format("{}{}\nORDER BY {} {}, p.id_produk {}\nLIMIT ?{} OFFSET ?{}", kProductPageIds, filters,
                             sort.page_key, direction, direction, limit_param, limit_param + 1);
    }
    sql = fmt::format("{}\nAND p.id_produk IN ({})\nORDER BY {} {}, p.id_produk {}", kProductRows, page_ids,
                      sort.row_key, direction, direction);
  } else {
    sql = fmt::format("{}{}\nORDER BY {} {}, p.id_produk {}\nLIMIT ?{} OFFSET ?{}", kProductRows, filters, sort.row_key,
                      direction, direction, limit_param, limit_param + 1);
  }
  auto q = db.query(sql);
  int index = bind_filters(q);
  q.bind(index, request.limit);
  q.bind(index + 1, page_offset(request.page, request.limit));
  while (q.step()) {
    page.data.push_back(ProdukListRow{q.int64(0), q.text(1), q.text(2), q.opt_text(3), q.int64(4), q.opt_int64(5),
                                      q.opt_text(6), q.opt_int64(7), q.opt_text(8), q.int64(9), q.int64(10),
                                      q.int32(11)});
  }
  // The counts only: the search is what the user typed.
  log::debug(kMasterLog, "📋 Products -> {} rows (filtered={} total={})", page.data.size(), page.filtered, page.total);
  return page;
}

}  // namespace orven::db
