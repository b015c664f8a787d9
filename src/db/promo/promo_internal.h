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

// The product search's statements. A blank search matches every active
// product, so the first ones in name order are read straight along
// idx_produk_nama (?1 the limit). A typed one (?1 the pattern, ?2 the limit)
// reads every product once, in table order, with the products whose unit
// codes match collected once beforehand; only the matches are sorted, and
// only the first 20 of them are kept. Walking the name index instead costs a
// random row read for each product the text does not match, many times the
// plain scan on a large shop (see bench/promo_bench.cpp). A product matched
// through several unit codes stays one row.
inline constexpr std::string_view kSelectFirstPromoProducts =
    "SELECT p.id_produk, p.kode_produk, p.nama_produk FROM data_produk p "
    "WHERE p.is_active = 1 ORDER BY p.nama_produk ASC LIMIT ?1";
inline constexpr std::string_view kSelectPromoProducts =
    "SELECT p.id_produk, p.kode_produk, p.nama_produk FROM data_produk p "
    "WHERE p.is_active = 1 AND (p.nama_produk LIKE ?1 OR p.kode_produk LIKE ?1 OR p.id_produk IN "
    "(SELECT ps.id_produk FROM data_produk_satuan ps WHERE ps.kode_produk LIKE ?1)) "
    "ORDER BY +p.nama_produk ASC LIMIT ?2";

// The checks of a save in their order, the first failure answered; the code of
// a create without one is the next free "PRM-" code. Run inside the save's
// transaction, so what they read still holds when it writes. Throws DbError.
Result<SettledPromo> validate_promo(Db& db, std::int64_t actor_id, const PromoInput& input);

}  // namespace orven::db::promo_detail
