// The checks every promotion save runs before it writes, in their order and
// with their messages.

#include <fmt/format.h>

#include <array>
#include <cmath>
#include <map>
#include <set>
#include <utility>

#include "db/codec/unicode_text.h"
#include "db/master_data.h"
#include "db/promo/promo_internal.h"
#include "db/store/money.h"
#include "db/stored_rules.h"
#include "db/text_rules.h"
#include "db/user.h"

namespace orven::db {
namespace {

constexpr std::size_t kNamaLimit = 100;
constexpr std::size_t kKodeLimit = 30;
constexpr std::size_t kMaxRules = 100;
constexpr std::size_t kMaxBonuses = 20;
// A promotion's figures, as validate_promo checks them and every stored
// promotion holds; a bonus without a price to pay is free.
constexpr StoredBound kPromoPrioritas{"promos", "prioritas", 1, 999};
// A promotion's kind and a rule's kind of discount, as validate_promo takes
// them and the readers tell them apart.
const StoredDomain kPromoTipe{"promos", "tipe", StoredForm::Set, {"buy_get", "diskon"}};
const StoredDomain kPromoTipeDiskon{"promo_rules", "tipe_diskon", StoredForm::Set, {"none", "persen", "nominal"}};
constexpr StoredBound kRuleBeliQty{"promo_rules", "beli_qty", 1, 1'000'000};
constexpr StoredBound kBonusQty{"promo_bonuses", "bonus_qty", 1, 1'000'000};
constexpr StoredBound kBonusHargaTebus{"promo_bonuses", "harga_tebus", 0, kMaxRupiah};
// A promotion's rules and their bonuses, as check_rules and check_bonuses
// count them: at most 100 rules, each product and unit once among a
// promotion's rules, at most 20 bonuses, each product and unit once among a
// rule's bonuses.
const StoredGroupRule kRulesOfPromo{"promo_rules", "promo_id", {"promo_id"}, 1, static_cast<std::int64_t>(kMaxRules)};
const StoredGroupRule kRuleItemOnce{"promo_rules", "id_satuan", {"promo_id", "id_produk", "id_satuan"}, 1, 1};
const StoredGroupRule kBonusesOfRule{
    "promo_bonuses", "promo_rule_id", {"promo_rule_id"}, 1, static_cast<std::int64_t>(kMaxBonuses)};
const StoredGroupRule kBonusItemOnce{"promo_bonuses", "id_satuan", {"promo_rule_id", "id_produk", "id_satuan"}, 1, 1};
// A discount rule's value, as check_diskon_rule checks it and every stored
// rule holds: above 0, and a percentage at most 100.
const StoredRowRule kDiskonAboveZero{"promo_rules",
                                     "diskon_value",
                                     {"tipe_diskon", "diskon_value"},
                                     "tipe_diskon NOT IN ('persen', 'nominal') OR diskon_value > 0"};
const StoredRowRule kDiskonPersenAtMost100{
    "promo_rules", "diskon_value", {"tipe_diskon", "diskon_value"}, "tipe_diskon != 'persen' OR diskon_value <= 100"};

constexpr std::string_view kSelectProductName = "SELECT nama_produk FROM data_produk WHERE id_produk = ?1";
constexpr std::string_view kCountProductUnit =
    "SELECT COUNT(*) FROM data_produk_satuan WHERE id_produk = ?1 AND id_satuan = ?2";
constexpr std::string_view kPromoValidateCountCodeTaken =
    "SELECT COUNT(*) FROM promos WHERE kode = ?1 COLLATE NOCASE AND id != ?2";
constexpr std::string_view kSelectCode = "SELECT kode FROM promos WHERE id = ?1";
// Whether a stored promotion (?1) has no rules, and whether a rule of it (?2)
// is stored as a buy-get rule with no bonuses: the records a file without
// those tables brings, which an edit may keep as they are.
constexpr std::string_view kSelectPromoWithoutRules =
    "SELECT NOT EXISTS (SELECT 1 FROM promo_rules WHERE promo_id = ?1)";
constexpr std::string_view kSelectBuyGetRuleWithoutBonuses =
    "SELECT EXISTS (SELECT 1 FROM promo_rules r JOIN promos p ON p.id = r.promo_id "
    "WHERE r.promo_id = ?1 AND r.id = ?2 AND p.tipe = 'buy_get' "
    "AND NOT EXISTS (SELECT 1 FROM promo_bonuses b WHERE b.promo_rule_id = r.id))";
// A stored promotion's times (?1) and a buy-get rule's value beside no
// discount (?1 the promotion, ?2 the rule), as a file brought in may hold
// them: an edit that hands them back unchanged keeps them as they are.
constexpr std::string_view kSelectStoredTimes = "SELECT start_at, end_at FROM promos WHERE id = ?1";
constexpr std::string_view kSelectStoredNoneValue =
    "SELECT diskon_value FROM promo_rules WHERE promo_id = ?1 AND id = ?2 AND tipe_diskon = 'none' "
    "AND diskon_value IS NOT NULL";

constexpr std::size_t kDateLength = 10;      // 2024-05-01
constexpr std::size_t kMinuteLength = 16;    // 2024-05-01 08:30
constexpr std::size_t kDateTimeLength = 19;  // 2024-05-01 08:30:15

// A promotion's time of `column` as normalize_promo_datetime gives it, as
// its end when `is_end`: trimmed, 'T' read as a space, cut to its first 19
// characters, a bare date or minute filled out.
std::string promo_time_sql(std::string_view column, bool is_end) {
  std::string text = fmt::format("SUBSTR(REPLACE(TRIM({}), 'T', ' '), 1, {})", column, kDateTimeLength);
  return fmt::format("CASE length({0}) WHEN {1} THEN {0} || '{2}' WHEN {3} THEN {0} || '{4}' ELSE {0} END", text,
                     kDateLength, is_end ? " 23:59:59" : " 00:00:00", kMinuteLength, is_end ? ":59" : ":00");
}

// A promotion ends no earlier than it starts, as validate_promo checks the
// times it normalised and every stored promotion holds; an open end is none.
const std::string kPromoEndsAfterStartSql =
    fmt::format("NULLIF(TRIM(start_at), '') IS NULL OR NULLIF(TRIM(end_at), '') IS NULL OR {} >= {}",
                promo_time_sql("end_at", true), promo_time_sql("start_at", false));
const StoredRowRule kPromoEndsAfterStart{"promos", "end_at", {"start_at", "end_at"}, kPromoEndsAfterStartSql};

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool is_promo_code_char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || is_digit(c) || c == '-' || c == '_' || c == '.';
}

char ascii_upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool ascii_iequal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (ascii_upper(a[i]) != ascii_upper(b[i])) return false;
  }
  return true;
}

bool is_leap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int days_in_month(int year, int month) {
  constexpr std::array<int, 12> kDays = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && is_leap(year) ? 29 : kDays[static_cast<std::size_t>(month - 1)];
}

// "%Y-%m-%d %H:%M:%S" with two-digit fields and a four-digit year, naming a
// real calendar date and time of day.
bool is_valid_date_time(std::string_view t) {
  if (t.size() != kDateTimeLength) return false;
  for (std::size_t i = 0; i < t.size(); ++i) {
    char expected = i == 4 || i == 7 ? '-' : i == 10 ? ' ' : i == 13 || i == 16 ? ':' : '0';
    if (expected == '0' ? !is_digit(t[i]) : t[i] != expected) return false;
  }
  auto number = [&](std::size_t at, std::size_t len) {
    int n = 0;
    for (std::size_t i = at; i < at + len; ++i) n = n * 10 + (t[i] - '0');
    return n;
  };
  int year = number(0, 4);
  int month = number(5, 2);
  int day = number(8, 2);
  if (month < 1 || month > 12 || day < 1 || day > days_in_month(year, month)) return false;
  return number(11, 2) <= 23 && number(14, 2) <= 59 && number(17, 2) <= 59;
}

std::string rule_label(std::size_t index) { return fmt::format("Aturan #{}", index + 1); }

Result<std::string> settle_code(Db& db, const PromoInput& input, const std::optional<std::string>& stored) {
  std::string kode(input.kode ? trim_white_space(*input.kode) : std::string_view());
  if (kode.empty() && !stored) return next_promo_code(db);
  // The stored code kept or resent in any letter case stays as it is stored,
  // even one that the rules for typed codes would refuse today, but never one
  // holding a character that hides or reorders it.
  if (stored && (kode.empty() || ascii_iequal(kode, *stored))) {
    ORVEN_CHECK(check_code_chars(*stored, "Kode promo"));
    return *stored;
  }
  ORVEN_CHECK(check_promo_code(kode));
  for (char& c : kode) c = ascii_upper(c);
  return kode;
}

Status check_bonuses(Db& db, const std::string& label, const PromoRuleInput& rule) {
  std::map<std::pair<std::int64_t, std::int64_t>, std::int64_t> pairs;
  for (std::size_t i = 0; i < rule.bonuses.size(); ++i) {
    const PromoBonusInput& b = rule.bonuses[i];
    std::string bonus_label = fmt::format("{}, bonus #{}", label, i + 1);
    if (!kBonusQty.holds(b.bonus_qty)) {
      return fail(fmt::format("{}: jumlah bonus minimal 1", bonus_label));
    }
    ORVEN_CHECK(check_promo_item_product(db, bonus_label, b.id_produk, b.id_satuan));
    if (kBonusItemOnce.above(++pairs[{b.id_produk, b.id_satuan}])) {
      return fail(fmt::format("{}: produk dan satuan bonus yang sama sudah ada di aturan ini", bonus_label));
    }
    if (b.harga_tebus && (!std::isfinite(*b.harga_tebus) || *b.harga_tebus < kBonusHargaTebus.low)) {
      return fail(fmt::format("{}: harga tebus tidak boleh negatif", bonus_label));
    }
    if (b.harga_tebus && std::round(*b.harga_tebus) > static_cast<double>(kBonusHargaTebus.high)) {
      return fail(fmt::format("{}: harga tebus tidak valid", bonus_label));
    }
  }
  return ok();
}

Result<promo_detail::SettledRule> check_diskon_rule(Db& db, const std::string& label, const PromoRuleInput& rule,
                                                    std::string tipe_diskon) {
  if (tipe_diskon != "persen" && tipe_diskon != "nominal") {
    return fail(fmt::format("{}: pilih jenis diskon (persen atau nominal)", label));
  }
  if (!rule.bonuses.empty()) return fail(fmt::format("{}: promo diskon tidak memakai bonus", label));
  double value = rule.diskon_value.value_or(0.0);
  std::vector<StoredRowValue> row{{"tipe_diskon", tipe_diskon}, {"diskon_value", value}};
  if (!std::isfinite(value) || !stored_condition_holds(db, kDiskonAboveZero.holds, row))
    return fail(fmt::format("{}: nilai diskon harus lebih dari 0", label));
  if (!stored_condition_holds(db, kDiskonPersenAtMost100.holds, row)) {
    return fail(fmt::format("{}: diskon persen maksimal 100", label));
  }
  if (std::round(value) > static_cast<double>(kMaxRupiah))
    return fail(fmt::format("{}: nilai diskon tidak valid", label));
  return promo_detail::SettledRule{std::move(tipe_diskon), value};
}

Result<promo_detail::SettledRule> check_buy_get_rule(Db& db, const std::string& label, const PromoRuleInput& rule,
                                                     const std::string& tipe_diskon,
                                                     std::optional<std::int64_t> promo_id) {
  if (tipe_diskon != "none") return fail(fmt::format("{}: promo beli-gratis tidak memakai diskon", label));
  auto bonuses = static_cast<std::int64_t>(rule.bonuses.size());
  bool stored_none = bonuses == 0 && promo_id && rule.id &&
                     db.query(kSelectBuyGetRuleWithoutBonuses).bind_all(*promo_id, *rule.id).single_int64() != 0;
  if (kBonusesOfRule.short_of(bonuses, bonuses, stored_none))
    return fail(fmt::format("{}: promo beli-gratis wajib punya minimal 1 bonus", label));
  if (kBonusesOfRule.above(bonuses)) return fail(fmt::format("{}: maksimal 20 bonus per aturan", label));
  ORVEN_CHECK(check_bonuses(db, label, rule));
  // A value the stored rule holds beside no discount (the online edition's
  // file may hold one, which no reader reads) stays when handed back as it
  // is; any other is stored as none.
  std::optional<double> kept;
  if (promo_id && rule.id && rule.diskon_value) {
    auto q = db.query(kSelectStoredNoneValue);
    q.bind_all(*promo_id, *rule.id);
    if (q.step() && q.real(0) == *rule.diskon_value) kept = rule.diskon_value;
  }
  return promo_detail::SettledRule{"none", kept};
}

// The rules of a promotion; `promo_id` is the stored one an edit saves.
Result<std::vector<promo_detail::SettledRule>> check_rules(Db& db, const std::string& tipe,
                                                           const std::vector<PromoRuleInput>& rules,
                                                           std::optional<std::int64_t> promo_id) {
  auto count = static_cast<std::int64_t>(rules.size());
  bool stored_none =
      count == 0 && promo_id && db.query(kSelectPromoWithoutRules).bind_all(*promo_id).single_int64() != 0;
  if (kRulesOfPromo.short_of(count, count, stored_none)) return fail("Promo harus memiliki minimal 1 aturan");
  if (kRulesOfPromo.above(count)) return fail("Satu promo maksimal 100 aturan");
  std::vector<promo_detail::SettledRule> settled;
  std::map<std::pair<std::int64_t, std::int64_t>, std::int64_t> pairs;
  for (std::size_t i = 0; i < rules.size(); ++i) {
    const PromoRuleInput& rule = rules[i];
    std::string label = rule_label(i);
    if (!kRuleBeliQty.holds(rule.beli_qty)) {
      return fail(fmt::format("{}: jumlah beli minimal 1", label));
    }
    ORVEN_CHECK(check_promo_item_product(db, label, rule.id_produk, rule.id_satuan));
    if (kRuleItemOnce.above(++pairs[{rule.id_produk, rule.id_satuan}])) {
      return fail(fmt::format("{}: produk dan satuan yang sama sudah dipakai aturan lain dalam promo ini", label));
    }
    std::string tipe_diskon = rule.tipe_diskon ? to_lower(trim_white_space(*rule.tipe_diskon)) : "none";
    if (tipe == "diskon") {
      ORVEN_TRY(auto s, check_diskon_rule(db, label, rule, std::move(tipe_diskon)));
      settled.push_back(std::move(s));
    } else {
      ORVEN_TRY(auto s, check_buy_get_rule(db, label, rule, tipe_diskon, promo_id));
      settled.push_back(std::move(s));
    }
  }
  return settled;
}

// A stored promotion's start and end as they are stored.
struct StoredPromoTimes {
  std::optional<std::string> start_at;
  std::optional<std::string> end_at;
};

std::optional<StoredPromoTimes> load_promo_times(Db& db, std::optional<std::int64_t> id) {
  if (!id) return std::nullopt;
  auto q = db.query(kSelectStoredTimes);
  q.bind_all(*id);
  if (!q.step()) return std::nullopt;
  return StoredPromoTimes{q.opt_text(0), q.opt_text(1)};
}

// A promotion's time as the save stores it: a stored text handed back as it
// is stays (a file brought in may spell it as its readers read it, a bare
// date or the online edition's form); any other is normalised.
Result<std::optional<std::string>> settle_promo_time(const std::optional<std::string>& given,
                                                     const std::optional<std::string>& stored, std::string_view label,
                                                     bool is_end) {
  if (given && given == stored) return stored;
  return normalize_promo_datetime(given, label, is_end);
}

}  // namespace

Result<std::optional<std::string>> normalize_promo_datetime(const std::optional<std::string>& value,
                                                            std::string_view label, bool is_end) {
  if (!value) return std::optional<std::string>();
  std::string text(trim_white_space(*value));
  if (text.empty()) return std::optional<std::string>();
  for (char& c : text) {
    if (c == 'T') c = ' ';
  }
  text = std::string(first_chars(text, kDateTimeLength));
  switch (char_count(text)) {
    case kDateLength:
      text += is_end ? " 23:59:59" : " 00:00:00";
      break;
    case kMinuteLength:
      text += is_end ? ":59" : ":00";
      break;
    case kDateTimeLength:
      break;
    default:
      return fail(fmt::format("{} tidak valid (gunakan format tanggal yang benar)", label));
  }
  if (!is_valid_date_time(text)) return fail(fmt::format("{} tidak valid", label));
  return std::optional<std::string>(std::move(text));
}

Status check_promo_code(std::string_view kode) {
  if (char_count(kode) > kKodeLimit) return fail("Kode promo maksimal 30 karakter");
  for (char c : kode) {
    if (!is_promo_code_char(c)) return fail("Kode promo hanya boleh huruf, angka, '-', '_' atau '.' (tanpa spasi)");
  }
  return ok();
}

Status check_promo_item_product(Db& db, std::string_view label, std::int64_t id_produk, std::int64_t id_satuan) {
  auto q = db.query(kSelectProductName);
  q.bind_all(id_produk);
  if (!q.step()) return fail(fmt::format("{}: produk tidak ditemukan", label));
  std::string nama = q.text(0);
  auto units = db.query(kCountProductUnit);
  units.bind_all(id_produk, id_satuan);
  if (units.single_int64() == 0) {
    return fail(fmt::format("{}: satuan yang dipilih tidak tersedia pada produk '{}'", label, nama));
  }
  return ok();
}

bool promo_code_taken(Db& db, std::string_view kode, std::int64_t exclude_id) {
  auto q = db.query(kPromoValidateCountCodeTaken);
  q.bind_all(kode, exclude_id);
  return q.single_int64() > 0;
}

std::optional<std::string> load_promo_code(Db& db, std::int64_t id) {
  auto q = db.query(kSelectCode);
  q.bind_all(id);
  if (!q.step()) return std::nullopt;
  return q.text(0);
}

namespace promo_detail {

Result<SettledPromo> validate_promo(Db& db, std::int64_t actor_id, const PromoInput& input) {
  ORVEN_CHECK(require_admin(db, actor_id));
  SettledPromo out;
  ORVEN_TRY(out.nama, require_name(input.nama, "Nama promo", kNamaLimit));
  out.tipe = to_lower(trim_white_space(input.tipe));
  if (!kPromoTipe.holds(out.tipe)) return fail("Tipe promo harus 'buy_get' atau 'diskon'");
  out.prioritas = input.prioritas.value_or(kPromoPrioritas.low);
  if (!kPromoPrioritas.holds(out.prioritas)) {
    return fail("Prioritas harus antara 1 dan 999 (angka kecil = didahulukan)");
  }
  StoredPromoTimes stored_times = load_promo_times(db, input.id).value_or(StoredPromoTimes{});
  ORVEN_TRY(out.start_at, settle_promo_time(input.start_at, stored_times.start_at, "Tanggal mulai", false));
  ORVEN_TRY(out.end_at, settle_promo_time(input.end_at, stored_times.end_at, "Tanggal berakhir", true));
  auto time_value = [](const std::optional<std::string>& t) -> SqlValue { return t ? SqlValue(*t) : SqlValue(Null{}); };
  if (!stored_condition_holds(db, kPromoEndsAfterStart.holds,
                              {{"start_at", time_value(out.start_at)}, {"end_at", time_value(out.end_at)}})) {
    return fail("Tanggal berakhir tidak boleh sebelum tanggal mulai");
  }
  std::optional<std::string> stored;
  if (input.id) {
    stored = load_promo_code(db, *input.id);
    if (!stored) return fail(std::string(kPromoGone));
  }
  ORVEN_TRY(out.kode, settle_code(db, input, stored));
  if (promo_code_taken(db, out.kode, input.id.value_or(0))) {
    return fail(fmt::format("Kode promo '{}' sudah dipakai promo lain", out.kode));
  }
  ORVEN_TRY(out.rules, check_rules(db, out.tipe, input.rules, input.id));
  return out;
}

}  // namespace promo_detail
void add_promo_stored_rules(StoredRules& rules) {
  // A stored code is kept as it is on every edit: only its characters are judged.
  rules.texts.push_back({"promos", "kode", check_code_chars});
  rules.texts.push_back({"promos", "nama",
                         [](std::string_view text, std::string_view label) {
                           return stored_status(require_name(text, label, kNamaLimit));
                         },
                         false});
  rules.codes.push_back({{{"promos", "kode", "id"}}});
  for (const StoredBound& bound : {kPromoPrioritas, kRuleBeliQty, kBonusQty, kBonusHargaTebus})
    rules.bounds.push_back(bound);
  for (const StoredGroupRule& group : {kRulesOfPromo, kRuleItemOnce, kBonusesOfRule, kBonusItemOnce})
    rules.groups.push_back(group);
  for (const StoredRowRule& row : {kDiskonAboveZero, kDiskonPersenAtMost100, kPromoEndsAfterStart})
    rules.rows.push_back(row);
  // The online edition writes its times with a 'T' and its fractions and
  // zone after the seconds, and a blank for none: its import keeps the first
  // 19 characters with a space for the 'T', and NULL for a blank.
  // Stored, they are read as validate_promo normalises what it is given
  // (promo_time_sql): a bare date or minute filled out, a blank as none; an
  // edit handing them back unchanged keeps them so (settle_promo_time).
  static const std::string kStartSpelled = promo_time_sql("{c}", false);
  static const std::string kEndSpelled = promo_time_sql("{c}", true);
  constexpr std::string_view kImported =
      "CASE WHEN TRIM(CASE WHEN {c} LIKE '%T%' THEN REPLACE(SUBSTR({c}, 1, 19), 'T', ' ') ELSE {c} END) = '' "
      "THEN NULL WHEN {c} LIKE '%T%' THEN REPLACE(SUBSTR({c}, 1, 19), 'T', ' ') ELSE {c} END";
  rules.domains.push_back({"promos", "start_at", StoredForm::Time, {}, kImported, kStartSpelled});
  rules.domains.push_back({"promos", "end_at", StoredForm::Time, {}, kImported, kEndSpelled});
  // A rule names its promotion and a bonus its rule; each names a product and
  // unit as check_promo_item_product finds them, which are not deleted while
  // a rule or bonus names them.
  rules.links.push_back({"promo_rules", "promo_id", StoredLinkKind::Exists, "promos", "id"});
  rules.links.push_back({"promo_bonuses", "promo_rule_id", StoredLinkKind::Exists, "promo_rules", "id"});
  for (std::string_view table : {"promo_rules", "promo_bonuses"}) {
    rules.links.push_back({table, "id_produk", StoredLinkKind::Exists, "data_produk", "id_produk"});
    rules.links.push_back({table, "id_satuan", StoredLinkKind::Exists, "data_satuan", "id_satuan"});
  }
  rules.declare("promos", StoredForm::Key, {"id"});
  rules.domains.push_back(kPromoTipe);
  rules.declare("promos", StoredForm::Flag, {"is_active"});
  rules.declare("promos", StoredForm::Time, {"created_at", "updated_at"});
  rules.declare("promo_rules", StoredForm::Key, {"id"});
  rules.domains.push_back(kPromoTipeDiskon);
  // Beside no discount a value is read by no reader; an edit keeps the one a
  // file brought in holds (check_buy_get_rule).
  rules.declare("promo_rules", StoredForm::Figure, {"diskon_value"});
  rules.declare("promo_rules", StoredForm::Time, {"created_at", "updated_at"});
  rules.declare("promo_bonuses", StoredForm::Key, {"id"});
  rules.declare("promo_bonuses", StoredForm::Flag, {"is_multiple"});
  rules.declare("promo_bonuses", StoredForm::Time, {"created_at", "updated_at"});
}

}  // namespace orven::db
