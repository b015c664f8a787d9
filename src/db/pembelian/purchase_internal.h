#pragma once
// What the purchase posting, edit and void share inside the module.

#include <fmt/format.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.h"
#include "db/store/database.h"

namespace orven::db::purchase {

// The purchase steps name their database failures through the shared wrapper.
using db::with_db_context;

// How a refusal names the purchase's n-th line (counted from 1).
inline std::string line_prefix(std::size_t n, std::string_view nama_produk) {
  return fmt::format("Item #{} ({})", n, nama_produk);
}

struct ProductStock {
  std::string nama_produk;
  std::int64_t stok_dasar = 0;
};

// The product's name and stock, or nullopt when it has no row.
std::optional<ProductStock> read_product_stock(Db& db, std::int64_t id_produk);

// The purchase's status and invoice number, or "Pembelian #{} tidak ditemukan".
struct PurchaseHead {
  std::string status;
  std::string no_faktur;
};
Result<PurchaseHead> read_purchase_head(Db& db, std::int64_t id_pembelian);

// A stored line with its base quantity from the stored conversion.
struct StoredLine {
  std::int64_t id_produk = 0;
  std::int64_t id_satuan = 0;
  std::int64_t qty = 0;
};

// The purchase's stored lines in the order the database gives them.
std::vector<StoredLine> read_stored_lines(Db& db, std::int64_t id_pembelian);

// The summed base quantity of each product, products in the order of their first line.
std::vector<std::pair<std::int64_t, std::int64_t>> quantity_per_product(const std::vector<StoredLine>& lines);

// The three stages of the product search: the product's own code and the
// units' codes for a digits-only text (prefix patterns, served by the NOCASE
// code indexes), the name otherwise (walking the name index in order).
// The code searches start from the code's range: "+" keeps the planner from
// walking every active product in name order through the status index.
inline constexpr std::string_view kSearchProductCode =
    "SELECT id_produk, nama_produk, COALESCE(kode_produk, '') FROM data_produk "
    "WHERE +is_active = 1 AND kode_produk LIKE ?1 ORDER BY nama_produk ASC LIMIT 30";
inline constexpr std::string_view kSearchUnitCode =
    "SELECT p.id_produk, p.nama_produk, COALESCE(p.kode_produk, '') FROM data_produk_satuan ps "
    "JOIN data_produk p ON p.id_produk = ps.id_produk WHERE ps.kode_produk LIKE ?1 AND +p.is_active = 1 "
    "ORDER BY p.nama_produk ASC LIMIT 30";
inline constexpr std::string_view kSearchProductName =
    "SELECT id_produk, nama_produk, COALESCE(kode_produk, '') FROM data_produk "
    "WHERE is_active = 1 AND nama_produk LIKE ?1 ORDER BY nama_produk ASC LIMIT 30";

// The purchase list's filter (dates ?1 and ?2, the search pattern ?3 when
// searching, the status) and its page statement, built from fixed pieces.
std::string list_filter(bool searching, const std::optional<std::string>& status);
std::string list_page_statement(const std::string& filter, bool ascending, int limit_param);

// Appends id when it is not listed yet.
void add_once(std::vector<std::int64_t>& ids, std::int64_t id);

}  // namespace orven::db::purchase
