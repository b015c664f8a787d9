// The promotion save: header, rules and bonuses matched by id, the audit row,
// and the "PRM-" code generator.

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <limits>
#include <set>

#include "db/audit_log.h"
#include "db/promo/promo_internal.h"

namespace orven::db {
namespace {

// Writes a promotion with its rules and bonuses in one transaction. save_promo opens it, has
// validate_promo settle the values, updates or inserts the header, then passes the promotion's id
// to write_rules, which calls write_bonuses for each rule once that rule's id is known. The audit
// row is written last, so a failure returned on the way leaves before the commit. At both levels
// the input is the whole wanted set: a row sent with an id is updated, one without is inserted,
// and a stored row not sent is deleted.
constexpr std::string_view kUpdatePromo =
    "UPDATE promos SET kode = ?1, nama = ?2, tipe = ?3, prioritas = ?4, start_at = ?5, end_at = ?6, "
    "is_active = COALESCE(?7, is_active), updated_at = datetime('now','localtime') WHERE id = ?8";
constexpr std::string_view kInsertPromo =
    "INSERT INTO promos (kode, nama, tipe, prioritas, start_at, end_at, is_active, created_at, updated_at) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, datetime('now','localtime'), datetime('now','localtime'))";
constexpr std::string_view kSelectRuleIds = "SELECT id FROM promo_rules WHERE promo_id = ?1";
constexpr std::string_view kUpdateRule =
    "UPDATE promo_rules SET id_produk = ?1, id_satuan = ?2, beli_qty = ?3, tipe_diskon = ?4, diskon_value = ?5, "
    "updated_at = datetime('now','localtime') WHERE id = ?6";
constexpr std::string_view kInsertRule =
    "INSERT INTO promo_rules (promo_id, id_produk, id_satuan, beli_qty, tipe_diskon, diskon_value, created_at, "
    "updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, datetime('now','localtime'), datetime('now','localtime'))";
constexpr std::string_view kSelectBonusIds = "SELECT id FROM promo_bonuses WHERE promo_rule_id = ?1";
constexpr std::string_view kUpdateBonus =
    "UPDATE promo_bonuses SET id_produk = ?1, id_satuan = ?2, bonus_qty = ?3, harga_tebus = ?4, is_multiple = ?5, "
    "updated_at = datetime('now','localtime') WHERE id = ?6";
constexpr std::string_view kInsertBonus =
    "INSERT INTO promo_bonuses (promo_rule_id, id_produk, id_satuan, bonus_qty, harga_tebus, is_multiple, "
    "created_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, datetime('now','localtime'), "
    "datetime('now','localtime'))";
constexpr std::string_view kDeleteBonus = "DELETE FROM promo_bonuses WHERE id = ?1";
constexpr std::string_view kDeleteRuleBonuses = "DELETE FROM promo_bonuses WHERE promo_rule_id = ?1";
constexpr std::string_view kDeleteRule = "DELETE FROM promo_rules WHERE id = ?1";
// LIKE ignores ASCII letter case in SQLite by default, so a code such as "prm-12" is read too; one
// like "PRM-ABC" also matches and is dropped by code_number.
constexpr std::string_view kSelectGeneratedCodes = "SELECT kode FROM promos WHERE kode LIKE 'PRM-%'";

constexpr std::string_view kCodePrefix = "PRM-";

constexpr std::string_view kRuleMismatch =
    "Aturan promo tidak cocok dengan data tersimpan — muat ulang promo lalu coba lagi";
constexpr std::string_view kBonusMismatch =
    "Bonus promo tidak cocok dengan data tersimpan — muat ulang promo lalu coba lagi";

std::vector<std::int64_t> select_ids(Db& db, std::string_view sql, std::int64_t owner) {
  std::vector<std::int64_t> ids;
  auto q = db.query(sql);
  q.bind_all(owner);
  while (q.step()) ids.push_back(q.int64(0));
  return ids;
}

bool contains(const std::vector<std::int64_t>& ids, std::int64_t id) {
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// The bonuses of one rule: matched by id, new ones inserted, the stored ones
// not sent deleted.
Status write_bonuses(Db& db, std::int64_t rule_id, const std::vector<PromoBonusInput>& bonuses) {
  // Read before the loop, so the rows inserted there are not in it and the deletion at the end
  // leaves them alone.
  std::vector<std::int64_t> stored = select_ids(db, kSelectBonusIds, rule_id);
  std::set<std::int64_t> met;
  for (const PromoBonusInput& b : bonuses) {
    // A flag left out is written as true on an update too, unlike the header's is_active, which
    // then keeps its stored value.
    bool is_multiple = b.is_multiple.value_or(true);
    std::int64_t id = 0;
    if (b.id) {
      // The stored ids are those of this rule alone, so the id of another rule's bonus is refused
      // instead of overwriting that bonus.
      if (!contains(stored, *b.id)) return fail(std::string(kBonusMismatch));
      db.query(kUpdateBonus).bind_all(b.id_produk, b.id_satuan, b.bonus_qty, b.harga_tebus, is_multiple, *b.id).run();
      id = *b.id;
    } else {
      db.query(kInsertBonus).bind_all(rule_id, b.id_produk, b.id_satuan, b.bonus_qty, b.harga_tebus, is_multiple).run();
      id = db.last_insert_id();
    }
    if (!met.insert(id).second) return fail("Bonus yang sama dikirim dua kali");
  }
  // With 5, 6 and 7 stored, and 5, 7 and a new bonus sent that gets id 12, met is {5, 7, 12} and 6
  // is deleted. An empty input deletes all three.
  for (std::int64_t id : stored) {
    if (!met.contains(id)) db.query(kDeleteBonus).bind_all(id).run();
  }
  return ok();
}

// Needs settled to hold one entry per input rule in the same order, as validate_promo returns it:
// products, units and quantities come from the input, the discount's kind and value from
// settled[i].
Status write_rules(Db& db, std::int64_t promo_id, const PromoInput& input,
                   const std::vector<promo_detail::SettledRule>& settled) {
  std::vector<std::int64_t> stored = select_ids(db, kSelectRuleIds, promo_id);
  std::set<std::int64_t> met;
  for (std::size_t i = 0; i < input.rules.size(); ++i) {
    const PromoRuleInput& r = input.rules[i];
    const promo_detail::SettledRule& s = settled[i];
    std::int64_t id = 0;
    if (r.id) {
      if (!contains(stored, *r.id)) return fail(std::string(kRuleMismatch));
      db.query(kUpdateRule).bind_all(r.id_produk, r.id_satuan, r.beli_qty, s.tipe_diskon, s.diskon_value, *r.id).run();
      id = *r.id;
    } else {
      db.query(kInsertRule)
          .bind_all(promo_id, r.id_produk, r.id_satuan, r.beli_qty, s.tipe_diskon, s.diskon_value)
          .run();
      // Taken before write_bonuses runs, since its own inserts would change the last id.
      id = db.last_insert_id();
    }
    if (!met.insert(id).second) return fail("Aturan yang sama dikirim dua kali");
    ORVEN_CHECK(write_bonuses(db, id, r.bonuses));
  }
  for (std::int64_t id : stored) {
    if (met.contains(id)) continue;
    // The bonuses go first: once the rule is gone they would name a rule that no longer exists.
    db.query(kDeleteRuleBonuses).bind_all(id).run();
    db.query(kDeleteRule).bind_all(id).run();
  }
  return ok();
}

// The number after "PRM-": an optional sign and digits within 64 bits, and
// one that can still be incremented; none for anything else.
std::optional<std::int64_t> code_number(std::string_view rest) {
  // std::from_chars accepts a leading '-' but not a '+', so the plus is dropped here: "+7" gives
  // 7, "000042" gives 42 and "12A" gives none.
  if (!rest.empty() && rest.front() == '+') rest.remove_prefix(1);
  std::string_view digits = !rest.empty() && rest.front() == '-' ? rest.substr(1) : rest;
  if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  std::int64_t n = 0;
  auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), n);
  if (ec != std::errc() || end != rest.data() + rest.size()) return std::nullopt;
  if (n == std::numeric_limits<std::int64_t>::max()) return std::nullopt;
  return n;
}

}  // namespace

// Compares the codes as numbers, not as text, and goes one past the largest without filling gaps:
// "PRM-000009", "prm-12" and "PRM-ABC" give "PRM-000013".
std::string next_promo_code(Db& db) {
  std::optional<std::int64_t> largest;
  auto q = db.query(kSelectGeneratedCodes);
  while (q.step()) {
    std::string kode = q.text(0);
    auto n = code_number(std::string_view(kode).substr(kCodePrefix.size()));
    if (n && (!largest || *n > *largest)) largest = n;
  }
  // Without a numbered code the first is "PRM-000001". Six digits are a minimum width, so 999999
  // is followed by "PRM-1000000".
  std::int64_t next = largest ? *largest + 1 : 1;
  return fmt::format("{}{:06}", kCodePrefix, next);
}

Result<std::int64_t> save_promo(Db& db, std::int64_t actor_id, const PromoInput& input) {
  // The write lock is taken before the reads that decide the writes (the
  // stored code, the code's uniqueness, products and units), so a concurrent
  // save cannot take the same code between the check and the insert.
  Transaction txn(db, Transaction::Mode::Immediate);
  ORVEN_TRY(promo_detail::SettledPromo p, promo_detail::validate_promo(db, actor_id, input));

  std::int64_t promo_id = 0;
  if (input.id) {
    // Left empty when the input has no is_active, which binds NULL and lets the COALESCE in
    // kUpdatePromo keep the stored flag; a new promotion defaults to active instead.
    std::optional<std::int64_t> flag;
    if (input.is_active) flag = *input.is_active ? 1 : 0;
    // validate_promo has already failed the save if no promotion has this id, so the update has a
    // row to change.
    db.query(kUpdatePromo).bind_all(p.kode, p.nama, p.tipe, p.prioritas, p.start_at, p.end_at, flag, *input.id).run();
    promo_id = *input.id;
  } else {
    std::int64_t flag = input.is_active.value_or(true) ? 1 : 0;
    db.query(kInsertPromo).bind_all(p.kode, p.nama, p.tipe, p.prioritas, p.start_at, p.end_at, flag).run();
    promo_id = db.last_insert_id();
  }
  ORVEN_CHECK(write_rules(db, promo_id, input, p.rules));

  Json detail = {
      {"kode", p.kode}, {"nama", p.nama}, {"tipe", p.tipe}, {"rules", static_cast<std::int64_t>(input.rules.size())}};
  // Written before the commit, so the audit row and the change it records are stored together.
  write_audit_log(db, actor_id, input.id ? "promo.update" : "promo.create", "promos", promo_id, detail);
  txn.commit();
  return promo_id;
}

}  // namespace orven::db
