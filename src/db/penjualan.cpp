// The sale lines' and return lines' part of the writers' rules, on the bounds
// their writers check.

#include "db/penjualan.h"

#include <fmt/format.h>

#include <string>

namespace orven::db {

// Each rule keeps the text it views for the life of the process.
const StoredRowRule& sale_line_subtotal_of_price() {
  static const std::string holds = fmt::format("subtotal = {}", saturated_product_sql("harga_jual", "jumlah"));
  static const StoredRowRule rule{"penjualan_detail", "subtotal", {"harga_jual", "jumlah", "subtotal"}, holds, true};
  return rule;
}

const StoredRowRule& sale_line_cost_within_money() {
  static const std::string holds = fmt::format(
      "{} BETWEEN -{} AND {}", saturated_product_sql("COALESCE(harga_beli_copy, 0)", "jumlah"), kMaxRupiah, kMaxRupiah);
  static const StoredRowRule rule{"penjualan_detail", "harga_beli_copy", {"harga_beli_copy", "jumlah"}, holds};
  return rule;
}

void add_penjualan_stored_rules(StoredRules& rules) {
  for (const StoredBound& bound :
       {kSaleLineJumlah, kSaleLineHarga, kSaleLineSubtotal, kSaleLineKonversi, kSaleTotalHarga, kSaleDiskon, kSaleBayar,
        kSaleDiterima, kSalePointDigunakan, kSalePotonganPoint})
    rules.bounds.push_back(bound);
  for (const StoredRowRule& row : {sale_line_subtotal_of_price(), sale_line_cost_within_money()})
    rules.rows.push_back(row);
  // A sale's number is one the number writer gives, so the next is too; the
  // rules are gathered once per process and keep the text they view.
  static const std::string kSaleNumberWithin = day_number_within_sql(kSaleNumbers, "id_penjualan");
  rules.rows.push_back({"penjualan", "id_penjualan", {"id_penjualan"}, kSaleNumberWithin});
}

void add_retur_stored_rules(StoredRules& rules) {
  rules.bounds.push_back(kReturLineJumlah);
  static const std::string kReturnNumberWithin = day_number_within_sql(kReturnNumbers, "no_retur");
  rules.rows.push_back({"retur_penjualan", "no_retur", {"no_retur"}, kReturnNumberWithin});
}

}  // namespace orven::db
