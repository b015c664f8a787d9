// The one namespace of product codes and unit barcodes: who holds a text, and
// the next free "PRD-" code.

#include <fmt/format.h>

#include <charconv>
#include <limits>

#include "db/produk.h"

namespace orven::db {
namespace {

// Each arm names its index: statistics taken on a young shop, whose few units
// all lack a barcode, make the unit index look useless to the planner, which
// then scans every unit for each code a CSV import checks.
constexpr std::string_view kFindCodeOwner =
    "SELECT nama_produk FROM (\n"
    "SELECT p.nama_produk AS nama_produk\n"
    "FROM data_produk p INDEXED BY idx_produk_kode_nc\n"
    "WHERE p.kode_produk = ?1 COLLATE NOCASE AND p.id_produk != ?2\n"
    "UNION ALL\n"
    "SELECT p.nama_produk\n"
    "FROM data_produk_satuan ps INDEXED BY idx_ps_kode_nc\n"
    "JOIN data_produk p ON p.id_produk = ps.id_produk\n"
    "WHERE ps.kode_produk = ?1 COLLATE NOCASE AND ps.id_produk != ?2\n"
    ") LIMIT 1";
constexpr std::string_view kNumberedCodes = "SELECT kode_produk FROM data_produk WHERE kode_produk LIKE 'PRD-%'";

constexpr std::size_t kPrefixLength = 4;  // "PRD-"
constexpr std::uint64_t kMaxNumber = std::numeric_limits<std::uint64_t>::max();

// The number after the prefix when the rest is only digits and fits 64 bits.
// The largest value is left out too, so that one more never wraps.
std::optional<std::uint64_t> code_number(std::string_view code) {
  if (code.size() <= kPrefixLength) return std::nullopt;
  std::string_view digits = code.substr(kPrefixLength);
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  std::uint64_t n = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
  if (ec != std::errc() || end != digits.data() + digits.size() || n == kMaxNumber) return std::nullopt;
  return n;
}

}  // namespace

std::optional<std::string> find_code_owner(Db& db, std::string_view code, std::int64_t exclude_id) {
  return db.query(kFindCodeOwner).bind_all(code, exclude_id).first_text();
}

std::string format_product_code(std::uint64_t number) { return fmt::format("PRD-{:06}", number); }

Result<std::string> generate_product_code(Db& db) {
  return db_errors_as_failure([&]() -> Result<std::string> {
    std::uint64_t largest = 0;
    auto q = db.query(kNumberedCodes);
    while (q.step()) {
      if (auto n = code_number(q.text(0)); n && *n > largest) largest = *n;
    }
    for (std::uint64_t candidate = largest + 1;; ++candidate) {
      std::string code = format_product_code(candidate);
      if (!find_code_owner(db, code, 0)) return code;
      // Every number up to the top is held: there is nothing left to propose.
      if (candidate == kMaxNumber) return fail("Kode produk otomatis habis, isi kode produk secara manual");
    }
  });
}

}  // namespace orven::db
