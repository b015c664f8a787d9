// The promotion form's product search: active products with all their units.

#include "db/codec/unicode_text.h"
#include "db/promo/promo_internal.h"

namespace orven::db {
namespace {

// Finds active products by name, product code or unit code and returns each with its units.
// search_promo_products first reads the matching products to the end, then runs the unit statement
// below for each one and fills its units; the to_json overloads nest units within products in the
// same way. The inner join leaves out a unit that has no data_satuan row.
constexpr std::string_view kPromoSearchSelectUnits =
    "SELECT ps.id_satuan, s.nama_satuan, COALESCE(ps.konversi, 1), COALESCE(ps.harga_jual, 0) "
    "FROM data_produk_satuan ps JOIN data_satuan s ON s.id_satuan = ps.id_satuan "
    "WHERE ps.id_produk = ?1 ORDER BY ps.konversi ASC, s.nama_satuan ASC";

Json to_json(const SatuanPromoRow& r) {
  return Json{{"id_satuan", r.id_satuan},
              {"nama_satuan", r.nama_satuan},
              {"konversi", r.konversi},
              {"harga_jual", r.harga_jual}};
}

}  // namespace

Json to_json(const ProdukPromoRow& r) {
  Json units = Json::array();
  for (const SatuanPromoRow& u : r.units) units.push_back(to_json(u));
  return Json{{"id_produk", r.id_produk},
              {"kode_produk", r.kode_produk},
              {"nama_produk", r.nama_produk},
              {"units", std::move(units)}};
}

std::vector<ProdukPromoRow> search_promo_products(Db& db, std::string_view search) {
  std::string_view text = trim_white_space(search);
  std::vector<ProdukPromoRow> rows;
  // This choice and the binding below must agree: the blank search's statement takes the limit as
  // ?1, the typed one the pattern as ?1 and the limit as ?2.
  auto products = db.query(text.empty() ? promo_detail::kSelectFirstPromoProducts : promo_detail::kSelectPromoProducts);
  if (text.empty()) {
    products.bind_all(kPromoProductLimit);
  } else {
    products.bind_all("%" + std::string(text) + "%", kPromoProductLimit);
  }
  while (products.step()) rows.push_back({products.int64(0), products.text(1), products.text(2), {}});
  // The connection's statement cache prepares the unit statement once; each
  // product leases it again, bound to its id.
  for (ProdukPromoRow& row : rows) {
    auto units = db.query(kPromoSearchSelectUnits);
    units.bind_all(row.id_produk);
    while (units.step()) row.units.push_back({units.int64(0), units.text(1), units.int64(2), units.int64(3)});
  }
  return rows;
}

}  // namespace orven::db
