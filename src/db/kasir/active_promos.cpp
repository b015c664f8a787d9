// The promotions in force, with their rules and bonuses, for the page's
// promotion engine and the customer display; and the product data a bonus
// line needs.

#include <fmt/chrono.h>
#include <fmt/format.h>

#include <ctime>

#include <map>

#include "base/log.h"
#include "db/kasir.h"

namespace orven::db {
namespace {

// An end of a date alone counts as that whole day.
constexpr std::string_view kPromosInForce =
    "SELECT id, nama, prioritas, end_at FROM promos WHERE is_active = 1 AND (start_at IS NULL OR start_at <= ?1) "
    "AND (NULLIF(end_at, '') IS NULL OR (CASE WHEN length(end_at) <= 10 THEN end_at || ' 23:59:59' ELSE end_at END) "
    ">= ?1) ORDER BY prioritas ASC";
// The placeholder slot takes one numbered parameter per promotion. LEFT JOIN keeps a rule whose
// product or unit record is missing, with an empty name in its place. The rows are later appended
// to their promotion in arrival order, so ORDER BY r.id decides the order of rules within each
// promotion.
constexpr std::string_view kRulesHead =
    "SELECT r.id, r.promo_id, r.id_produk, r.id_satuan, r.beli_qty, r.tipe_diskon, COALESCE(r.diskon_value, 0), "
    "COALESCE(p.nama_produk, ''), COALESCE(s.nama_satuan, '') FROM promo_rules r "
    "LEFT JOIN data_produk p ON p.id_produk = r.id_produk LEFT JOIN data_satuan s ON s.id_satuan = r.id_satuan "
    "WHERE r.promo_id IN ({}) ORDER BY r.id ASC";
// Column 0 is the parent rule's id, used only to group the rows; the bonus itself starts at column
// 1. Readers go by position, so a column added here shifts the reads in get_active_promos.
constexpr std::string_view kBonusesHead =
    "SELECT b.promo_rule_id, b.id, b.id_produk, b.id_satuan, b.bonus_qty, COALESCE(b.harga_tebus, 0), "
    "COALESCE(b.is_multiple, 0), COALESCE(p.nama_produk, ''), COALESCE(s.nama_satuan, '') FROM promo_bonuses b "
    "LEFT JOIN data_produk p ON p.id_produk = b.id_produk LEFT JOIN data_satuan s ON s.id_satuan = b.id_satuan "
    "WHERE b.promo_rule_id IN ({}) ORDER BY b.id ASC";
// The inner join makes the unit a condition: a product without a record for unit ?2 gives no row,
// and neither does an inactive product. A missing unit name alone does not drop the row.
constexpr std::string_view kBonusProduct =
    "SELECT p.id_produk, p.nama_produk, p.kode_produk, ps.id_satuan, COALESCE(s.nama_satuan,'') AS nama_satuan, "
    "COALESCE(ps.harga_jual, 0) AS harga_jual, COALESCE(ps.harga_beli, 0) AS harga_beli FROM data_produk p "
    "JOIN data_produk_satuan ps ON ps.id_produk = p.id_produk AND ps.id_satuan = ?2 "
    "LEFT JOIN data_satuan s ON s.id_satuan = ps.id_satuan WHERE p.id_produk = ?1 AND p.is_active = 1 LIMIT 1";

// "?1,?2,..." for an IN list of n values.
std::string placeholders(std::size_t n) {
  std::string out;
  // Counts from 1, as SQLite's parameters do, to match the i + 1 in the bind loops: n = 3 gives
  // "?1,?2,?3". Zero gives an empty text; get_active_promos checks for an empty list before each
  // call.
  for (std::size_t i = 1; i <= n; ++i) out += fmt::format("{}?{}", i > 1 ? "," : "", i);
  return out;
}

// Steps through the rows, handing each to read; a row whose columns do not
// read as their types is left out, so one damaged row hides nothing else.
template <class Read>
void each_readable_row(Query& q, Read read) {
  // The step stands outside the try, so an error in fetching a row ends the whole read. Only what
  // read itself throws can be forgiven.
  while (q.step()) {
    try {
      // A row may fail at any column, so read must take every column before it changes a
      // container; otherwise a skipped row would leave a part of itself behind.
      read(q);
    } catch (const DbError& e) {
      // Only a type mismatch drops the row and goes on; any other database error reaches the
      // caller.
      if (e.code() != SQLITE_MISMATCH) throw;
    }
  }
}

}  // namespace

Json to_json(const BonusAktif& b) {
  return Json{{"id", b.id},
              {"id_produk", b.id_produk},
              {"id_satuan", json_or_null(b.id_satuan)},
              {"bonus_qty", b.bonus_qty},
              {"harga_tebus", b.harga_tebus},
              {"is_multiple", b.is_multiple},
              {"nama_produk", b.nama_produk},
              {"nama_satuan", b.nama_satuan}};
}

Json to_json(const RuleAktif& r) {
  // Starts as an array, so a rule without bonuses is sent with an empty list and the page can loop
  // over it without a null check.
  Json bonuses = Json::array();
  for (const BonusAktif& b : r.bonuses) bonuses.push_back(to_json(b));
  return Json{{"id_rule", r.id_rule},         {"id_produk", r.id_produk},     {"id_satuan", json_or_null(r.id_satuan)},
              {"beli_qty", r.beli_qty},       {"tipe_diskon", r.tipe_diskon}, {"diskon_value", r.diskon_value},
              {"nama_produk", r.nama_produk}, {"nama_satuan", r.nama_satuan}, {"bonuses", std::move(bonuses)}};
}

Json to_json(const PromoAktif& p) {
  Json rules = Json::array();
  for (const RuleAktif& r : p.rules) rules.push_back(to_json(r));
  return Json{{"id_promo", p.id_promo},
              {"nama", p.nama},
              {"prioritas", p.prioritas},
              {"berlaku_hingga", json_or_null(p.berlaku_hingga)},
              {"rules", std::move(rules)}};
}

Json to_json(const BonusProduk& b) {
  return Json{{"id_produk", b.id_produk},  {"nama_produk", b.nama_produk}, {"kode_produk", b.kode_produk},
              {"id_satuan", b.id_satuan},  {"nama_satuan", b.nama_satuan}, {"harga_jual", b.harga_jual},
              {"harga_beli", b.harga_beli}};
}

std::vector<PromoAktif> get_active_promos(Db& db) {
  // The query compares this text with start_at and end_at as strings, so the result follows time
  // only while the stored values use the same layout.
  std::string now = local_now_text();
  // The UTC time serves the log line alone; which promotions are in force is decided by the local
  // text.
  std::time_t moment = clock_now();
  std::tm utc{};
  gmtime_r(&moment, &utc);
  log::debug(kKasirLog, "🕐 Promo check: local={}, utc={:%Y-%m-%d %H:%M:%S}", now, utc);

  std::vector<PromoAktif> promos;
  {
    auto q = db.query(kPromosInForce);
    q.bind_all(now);
    each_readable_row(q, [&](const Query& row) {
      promos.push_back({row.int64(0), row.text(1), row.int64(2), row.opt_text(3), {}});
    });
  }
  if (promos.empty()) {
    log::debug(kKasirLog, "🎁 Loaded 0 active promos");
    return promos;
  }

  // Rules and bonuses are gathered by parent id and attached at the end, so the load takes at most
  // three queries however many promotions there are.
  std::map<std::int64_t, std::vector<RuleAktif>> rules_of_promo;
  std::vector<std::int64_t> rule_ids;
  {
    // The SQL text changes with the number of promotions, unlike the fixed text handed to db.query
    // above.
    auto q = db.query_uncached(fmt::format(kRulesHead, placeholders(promos.size())));
    for (std::size_t i = 0; i < promos.size(); ++i) q.bind(static_cast<int>(i + 1), promos[i].id_promo);
    each_readable_row(q, [&](const Query& row) {
      RuleAktif r{row.int64(0), row.int64(2), row.opt_int64(3),
                  row.int64(4), row.text(5),  row.real(6),
                  row.text(7),  row.text(8),  {}};
      // Read before either container changes: a mismatch here skips the row with neither its id
      // nor its rule recorded.
      std::int64_t promo_id = row.int64(1);
      rule_ids.push_back(r.id_rule);
      rules_of_promo[promo_id].push_back(std::move(r));
    });
  }

  std::map<std::int64_t, std::vector<BonusAktif>> bonuses_of_rule;
  // With no readable rule there is nothing to look up, and every promotion goes out with an empty
  // rule list.
  if (!rule_ids.empty()) {
    auto q = db.query_uncached(fmt::format(kBonusesHead, placeholders(rule_ids.size())));
    for (std::size_t i = 0; i < rule_ids.size(); ++i) q.bind(static_cast<int>(i + 1), rule_ids[i]);
    each_readable_row(q, [&](const Query& row) {
      std::int64_t rule_id = row.int64(0);
      BonusAktif b{row.int64(1), row.int64(2),      row.opt_int64(3), row.int64(4),
                   row.real(5),  row.int64(6) != 0, row.text(7),      row.text(8)};
      bonuses_of_rule[rule_id].push_back(std::move(b));
    });
  }

  // Walks promos itself, so the order by prioritas from the first query survives the maps. A
  // promotion without rules stays in the answer. The lists are moved out, which is fine because
  // the maps are not read again.
  for (PromoAktif& p : promos) {
    auto rules = rules_of_promo.find(p.id_promo);
    if (rules == rules_of_promo.end()) continue;
    p.rules = std::move(rules->second);
    for (RuleAktif& r : p.rules) {
      auto bonuses = bonuses_of_rule.find(r.id_rule);
      if (bonuses != bonuses_of_rule.end()) r.bonuses = std::move(bonuses->second);
    }
  }
  log::debug(kKasirLog, "🎁 Loaded {} active promos", promos.size());
  return promos;
}

std::optional<BonusProduk> get_product_detail_for_bonus(Db& db, std::int64_t id_produk, std::int64_t id_satuan) {
  auto q = db.query(kBonusProduct);
  q.bind_all(id_produk, id_satuan);
  // No row means an unknown or inactive product, or one not sold in this unit; the caller gets
  // nullopt rather than an error.
  if (!q.step()) return std::nullopt;
  return BonusProduk{q.int64(0), q.text(1), q.text(2), q.int64(3), q.text(4), q.real(5), q.real(6)};
}

}  // namespace orven::db
