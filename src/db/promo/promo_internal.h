#pragma once
// What the files of the promotion module share: the values the save's checks
// settle, and the product search's statement.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "db/promo.h"

namespace orven::db::promo_detail {

struct SettledRule {
  std::string tipe_diskon;             // 'none', 'persen' or 'nominal'
  std::optional<double> diskon_value;  // none for 'none'
};

struct SettledPromo {
  std::string kode;
  std::string nama;
  std::string tipe;
  std::int64_t prioritas = 1;
  std::optional<std::string> start_at;
  std::optional<std::string> end_at;
  std::vector<SettledRule> rules;  // one per rule of the input, in its order
};

// The product search's statement: ?1 the pattern, ?2 the limit.
// A product matched through several unit codes is one row: the unit codes are
// asked through EXISTS instead of a join that DISTINCT would fold again, so
// the products are walked in name order along idx_produk_nama and the walk
// stops at the twentieth match, with no sort of every match.
inline constexpr std::string_view kSelectPromoProducts =
    "SELECT p.id_produk, p.kode_produk, p.nama_produk FROM data_produk p "
    "WHERE p.is_active = 1 AND (p.nama_produk LIKE ?1 OR p.kode_produk LIKE ?1 OR EXISTS "
    "(SELECT 1 FROM data_produk_satuan ps WHERE ps.id_produk = p.id_produk AND ps.kode_produk LIKE ?1)) "
    "ORDER BY p.nama_produk ASC LIMIT ?2";
// The checks of a save in their order, the first failure answered; the code of
// a create without one is the next free "PRM-" code. Run inside the save's
// transaction, so what they read still holds when it writes. Throws DbError.
Result<SettledPromo> validate_promo(Db& db, std::int64_t actor_id, const PromoInput& input);

}  // namespace orven::db::promo_detail
