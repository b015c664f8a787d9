// Decoding of the promotion form's record.

#include "db/promo.h"

namespace orven::db {
namespace {

// A list that may be left out (an empty list) but, when sent, is an array:
// null is refused like any other value that is not one.
std::vector<Field> optional_list(const Field& f) {
  if (!f.given()) return {};
  return f.list();
}

PromoBonusInput read_bonus(const Field& f) {
  auto r = f.record("PromoBonusInput", 6, Repeated::Refuse);
  PromoBonusInput b;
  b.id = r["id"].opt_i64();
  b.id_produk = r["id_produk"].i64();
  b.id_satuan = r["id_satuan"].i64();
  b.bonus_qty = r["bonus_qty"].i64();
  b.harga_tebus = r["harga_tebus"].opt_real();
  b.is_multiple = r["is_multiple"].opt_boolean();
  return b;
}

PromoRuleInput read_rule(const Field& f) {
  auto r = f.record("PromoRuleInput", 7, Repeated::Refuse);
  PromoRuleInput rule;
  rule.id = r["id"].opt_i64();
  rule.id_produk = r["id_produk"].i64();
  rule.id_satuan = r["id_satuan"].i64();
  rule.beli_qty = r["beli_qty"].i64();
  rule.tipe_diskon = r["tipe_diskon"].opt_text();
  rule.diskon_value = r["diskon_value"].opt_real();
  for (const Field& b : optional_list(r["bonuses"])) rule.bonuses.push_back(read_bonus(b));
  return rule;
}

}  // namespace

PromoInput read_promo_input(const Field& data) {
  auto r = data.record("PromoInput", 9, Repeated::Refuse);
  PromoInput in;
  in.id = r["id"].opt_i64();
  in.kode = r["kode"].opt_text();
  in.nama = r["nama"].text();
  in.tipe = r["tipe"].text();
  in.prioritas = r["prioritas"].opt_i64();
  in.start_at = r["start_at"].opt_text();
  in.end_at = r["end_at"].opt_text();
  in.is_active = r["is_active"].opt_boolean();
  for (const Field& rule : optional_list(r["rules"])) in.rules.push_back(read_rule(rule));
  return in;
}

}  // namespace orven::db
