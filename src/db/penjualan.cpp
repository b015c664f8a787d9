// The sale lines' and return lines' part of the writers' rules, on the bounds
// their writers check.

#include "db/penjualan.h"

namespace orven::db {

void add_penjualan_stored_rules(StoredRules& rules) {
  for (const StoredBound& bound :
       {kSaleLineJumlah, kSaleLineHarga, kSaleLineSubtotal, kSaleLineKonversi, kSaleTotalHarga, kSaleDiskon, kSaleBayar,
        kSaleDiterima, kSalePointDigunakan, kSalePotonganPoint})
    rules.bounds.push_back(bound);
  for (const StoredRowRule& row : {kSaleLineSubtotalOfPrice, kSaleLineCostWithinMoney}) rules.rows.push_back(row);
}

void add_retur_stored_rules(StoredRules& rules) { rules.bounds.push_back(kReturLineJumlah); }

}  // namespace orven::db
