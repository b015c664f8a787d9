// What the purchase form looks up: the next purchase number, suppliers,
// products to buy, a product's units and its stock.

#include <fmt/format.h>

#include <algorithm>

#include "db/codec/unicode_text.h"
#include "db/pembelian.h"
#include "db/pembelian/purchase_internal.h"

namespace orven::db {
namespace {

// The largest running number of the day that can still be counted on: a
// remainder that does not begin with a digit counts as none, and one too large
// to be followed in 64 bits is passed over.
constexpr std::string_view kMaxRunningNumber =
    "SELECT COALESCE(MAX(n), 0) FROM (SELECT CAST(SUBSTR(no_faktur, ?1) AS INTEGER) AS n FROM pembelian "
    "WHERE no_faktur LIKE ?2 AND SUBSTR(no_faktur, ?1, 1) GLOB '[0-9]') WHERE n < 9223372036854775807";
constexpr std::string_view kSearchSupplier =
    "SELECT id_supplier, COALESCE(nama, ''), telepon FROM supplier WHERE nama LIKE ?1 OR telepon LIKE ?1 "
    "ORDER BY nama ASC LIMIT 30";
constexpr std::string_view kPembelianLookupsSelectUnits =
    "SELECT ps.id, ps.id_satuan, COALESCE(s.nama_satuan, ''), COALESCE(ps.konversi, 1.0), "
    "COALESCE(ps.harga_beli, 0), COALESCE(ps.harga_jual, 0) FROM data_produk_satuan ps "
    "LEFT JOIN data_satuan s ON s.id_satuan = ps.id_satuan WHERE ps.id_produk = ?1 ORDER BY ps.konversi ASC";
constexpr std::string_view kPembelianLookupsSelectStock =
    "SELECT id_produk, stok_dasar FROM data_produk WHERE id_produk = ?1";

bool all_ascii_digits(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Adds the rows of one stage that are not in the result yet.
void merge_stage(Db& db, std::string_view sql, const std::string& pattern, std::vector<ProdukPembelianRow>& out) {
  auto q = db.query(sql);
  q.bind_all(pattern);
  while (q.step()) {
    std::int64_t id = q.int64(0);
    if (std::any_of(out.begin(), out.end(), [&](const auto& r) { return r.id_produk == id; })) continue;
    out.push_back({id, q.text(1), q.text(2)});
  }
}

}  // namespace

Result<std::string> next_purchase_number(Db& db) {
  return db_errors_as_failure([&]() -> Result<std::string> {
    std::string date = local_today_text();
    date.erase(std::remove(date.begin(), date.end(), '-'), date.end());
    std::string prefix = fmt::format("PBL/{}/", date);
    std::int64_t largest =
        db.query(kMaxRunningNumber).bind_all(static_cast<std::int64_t>(prefix.size() + 1), prefix + "%").single_int64();
    return fmt::format("{}{:04}", prefix, largest + 1);
  });
}

Result<std::vector<SupplierPembelianRow>> search_suppliers(Db& db, std::string_view search) {
  return db_errors_as_failure([&]() -> Result<std::vector<SupplierPembelianRow>> {
    std::vector<SupplierPembelianRow> rows;
    auto q = db.query(kSearchSupplier);
    q.bind_all(fmt::format("%{}%", trim_white_space(search)));
    while (q.step()) rows.push_back({q.int64(0), q.text(1), q.opt_text(2)});
    return rows;
  });
}

Result<std::vector<ProdukPembelianRow>> search_purchase_products(Db& db, std::string_view search) {
  return db_errors_as_failure([&]() -> Result<std::vector<ProdukPembelianRow>> {
    std::vector<ProdukPembelianRow> rows;
    std::string_view text = trim_white_space(search);
    if (text.empty()) return rows;
    // A scanned or typed code is all digits: its own code first, then the
    // units' codes; anything else is part of a name.
    if (all_ascii_digits(text)) {
      std::string pattern = fmt::format("{}%", text);
      merge_stage(db, purchase::kSearchProductCode, pattern, rows);
      merge_stage(db, purchase::kSearchUnitCode, pattern, rows);
    } else {
      merge_stage(db, purchase::kSearchProductName, fmt::format("%{}%", text), rows);
    }
    std::stable_sort(rows.begin(), rows.end(),
                     [](const auto& a, const auto& b) { return a.nama_produk < b.nama_produk; });
    if (rows.size() > kPurchaseLookupLimit) rows.resize(kPurchaseLookupLimit);
    return rows;
  });
}

Result<std::vector<SatuanPembelianRow>> get_purchase_units(Db& db, std::int64_t id_produk) {
  return db_errors_as_failure([&]() -> Result<std::vector<SatuanPembelianRow>> {
    std::vector<SatuanPembelianRow> rows;
    auto q = db.query(kPembelianLookupsSelectUnits);
    q.bind_all(id_produk);
    while (q.step()) rows.push_back({q.int64(0), q.int64(1), q.text(2), q.real(3), q.int64(4), q.int64(5)});
    return rows;
  });
}

Result<ProdukStok> get_product_stock(Db& db, std::int64_t id_produk) {
  return db_errors_as_failure([&]() -> Result<ProdukStok> {
    auto q = db.query(kPembelianLookupsSelectStock);
    q.bind_all(id_produk);
    if (!q.step()) return fail("Query returned no rows");
    return ProdukStok{q.int64(0), q.int64(1)};
  });
}

}  // namespace orven::db
