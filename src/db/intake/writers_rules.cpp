// The writers' rules of their stored rows, gathered from each writer once.

#include "db/stored_rules.h"

#include <mutex>

namespace orven::db {

const StoredRules& stored_rules() {
  static std::once_flag once;
  static StoredRules rules;
  std::call_once(once, [] {
    for (auto add :
         {add_kategori_stored_rules, add_satuan_stored_rules, add_supplier_stored_rules, add_member_stored_rules,
          add_produk_stored_rules, add_user_stored_rules, add_hadiah_stored_rules, add_point_setting_stored_rules,
          add_pengeluaran_stored_rules, add_setting_stored_rules, add_promo_stored_rules, add_penjualan_stored_rules,
          add_pembelian_stored_rules, add_retur_stored_rules, add_kredit_stored_rules, add_fifo_stored_rules,
          add_mutasi_stored_rules, add_kasir_stored_rules})
      add(rules);
    // The engine's own counters: a table's name and the last id it gave.
    rules.declare("sqlite_sequence", StoredForm::Free, {"name"});
    rules.declare("sqlite_sequence", StoredForm::Figure, {"seq"});
  });
  return rules;
}

const StoredDomain* stored_domain(std::string_view table, std::string_view column) {
  for (const StoredDomain& d : stored_rules().domains) {
    if (d.table == table && d.column == column) return &d;
  }
  return nullptr;
}

}  // namespace orven::db
