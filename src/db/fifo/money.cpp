// The value arithmetic every FIFO operation shares.

#include "db/fifo.h"
#include "db/store/money.h"

namespace orven::db {

std::int64_t prorata_share(std::int64_t value, std::int64_t part, std::int64_t whole) {
  if (whole < 1) return 0;
  // |value × part| < 2^126, so the 128-bit sum cannot overflow.
  return saturate((WideInt{value} * part + whole / 2) / whole);
}

std::int64_t UnitPrice::value_of(std::int64_t qty) const {
  std::int64_t k = konversi < 2 ? 1 : konversi;
  return saturate((WideInt{saturating_mul(qty, harga_beli)} + k / 2) / k);
}

std::int64_t unplaced_return_cost(std::int64_t q, std::int64_t placed, std::int64_t jumlah,
                                  std::int64_t harga_beli_copy) {
  return prorata_share(saturating_mul(jumlah, harga_beli_copy), q - placed, q);
}

}  // namespace orven::db
