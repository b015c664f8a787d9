#pragma once
// The page's checkout arguments for the plain sales the tests post.

#include <cstddef>
#include <cstdint>

#include "base/json.h"

namespace orven::test {

// A cash sale by `actor_id` of `lines` lines of `jumlah` of the product's
// unit 1 at `harga` each, paid exactly.
inline Json cash_sale_args(std::int64_t actor_id, std::int64_t product, std::int64_t harga, std::int64_t jumlah,
                           int lines = 1) {
  std::int64_t subtotal = harga * jumlah;
  Json item{
      {"id_produk", product}, {"id_satuan", 1}, {"harga_jual", harga}, {"jumlah", jumlah}, {"subtotal", subtotal}};
  std::int64_t total = subtotal * lines;
  return Json{{"data",
               {{"actor_id", actor_id},
                {"total_harga", total},
                {"diskon", 0},
                {"bayar", total},
                {"diterima", total},
                {"items", Json(static_cast<std::size_t>(lines), item)}}}};
}

}  // namespace orven::test
