// The promotion list and one promotion's detail, read strictly: a NULL in a
// required text column or a 32-bit field out of range fails the whole read.

#include "db/codec/unicode_text.h"
#include "db/promo.h"

namespace orven::db {
namespace {

// Builds and runs the SELECTs over promos, promo_rules and promo_bonuses and turns the rows into
// Json. get_promos assembles one statement from the fragments below and returns headers with a
// rule count; get_promo_detail reads one header, then its rules, then the bonuses of each rule.
// The to_json overloads nest the same way, with header_fields shared by list and detail. Rows are
// read by column position, so a SELECT list and the initialiser that reads it must change
// together.
constexpr std::string_view kPromoReadListColumns =
    "SELECT p.id, p.kode, p.nama, p.tipe, p.prioritas, p.start_at, p.end_at, p.is_active, "
    "(SELECT COUNT(*) FROM promo_rules r WHERE r.promo_id = p.id) AS rules_count, p.created_at, p.updated_at "
    "FROM promos p WHERE 1=1";
constexpr std::string_view kSearchClause = " AND (p.kode LIKE ?1 OR p.nama LIKE ?1)";
// The status parameter's number depends on the search: alone it is ?1, but after kSearchClause,
// which takes ?1 for its pattern, it is ?2.
constexpr std::string_view kStatusClause[] = {" AND p.is_active = ?1", " AND p.is_active = ?2"};
constexpr std::string_view kListOrder = " ORDER BY p.prioritas ASC, p.nama ASC";

constexpr std::string_view kPromoReadSelectHeader =
    "SELECT id, kode, nama, tipe, prioritas, start_at, end_at, is_active, created_at, updated_at "
    "FROM promos WHERE id = ?1";
// LEFT JOIN keeps a rule whose product or unit row is missing, and COALESCE gives it an empty
// name, so the strict text reads in get_promo_detail don't meet a NULL there.
constexpr std::string_view kSelectRules =
    "SELECT r.id, r.id_produk, COALESCE(p.nama_produk, '') AS nama_produk, r.id_satuan, "
    "COALESCE(s.nama_satuan, '') AS nama_satuan, r.beli_qty, r.tipe_diskon, r.diskon_value "
    "FROM promo_rules r LEFT JOIN data_produk p ON p.id_produk = r.id_produk "
    "LEFT JOIN data_satuan s ON s.id_satuan = r.id_satuan WHERE r.promo_id = ?1 ORDER BY r.id ASC";
constexpr std::string_view kSelectBonuses =
    "SELECT b.id, b.id_produk, COALESCE(p.nama_produk, '') AS nama_produk, b.id_satuan, "
    "COALESCE(s.nama_satuan, '') AS nama_satuan, b.bonus_qty, b.harga_tebus, b.is_multiple "
    "FROM promo_bonuses b LEFT JOIN data_produk p ON p.id_produk = b.id_produk "
    "LEFT JOIN data_satuan s ON s.id_satuan = b.id_satuan WHERE b.promo_rule_id = ?1 ORDER BY b.id ASC";

// A detail passes false for with_count, since its header holds a placeholder 0 in rules_count that
// must not be shown as a real count.
Json header_fields(const PromoRow& r, bool with_count) {
  Json j{{"id", r.id},
         {"kode", r.kode},
         {"nama", r.nama},
         {"tipe", r.tipe},
         {"prioritas", r.prioritas},
         {"start_at", json_or_null(r.start_at)},
         {"end_at", json_or_null(r.end_at)},
         {"is_active", r.is_active}};
  if (with_count) j["rules_count"] = r.rules_count;
  j["created_at"] = r.created_at;
  j["updated_at"] = r.updated_at;
  return j;
}

Json to_json(const PromoBonusRow& b) {
  return Json{{"id", b.id},
              {"id_produk", b.id_produk},
              {"nama_produk", b.nama_produk},
              {"id_satuan", b.id_satuan},
              {"nama_satuan", b.nama_satuan},
              {"bonus_qty", b.bonus_qty},
              {"harga_tebus", json_or_null(b.harga_tebus)},
              {"is_multiple", b.is_multiple}};
}

Json to_json(const PromoRuleRow& r) {
  // Starts as an array so that a rule without bonuses gives [] rather than null.
  Json bonuses = Json::array();
  for (const PromoBonusRow& b : r.bonuses) bonuses.push_back(to_json(b));
  return Json{{"id", r.id},
              {"id_produk", r.id_produk},
              {"nama_produk", r.nama_produk},
              {"id_satuan", r.id_satuan},
              {"nama_satuan", r.nama_satuan},
              {"beli_qty", r.beli_qty},
              {"tipe_diskon", r.tipe_diskon},
              {"diskon_value", json_or_null(r.diskon_value)},
              {"bonuses", std::move(bonuses)}};
}

std::vector<PromoBonusRow> read_bonuses(Db& db, std::int64_t rule_id) {
  std::vector<PromoBonusRow> out;
  auto q = db.query(kSelectBonuses);
  q.bind_all(rule_id);
  while (q.step()) {
    out.push_back({q.int64(0), q.int64(1), q.text(2), q.int64(3), q.text(4), q.int32(5), q.opt_real(6), q.int32(7)});
  }
  return out;
}

}  // namespace

Json to_json(const PromoRow& r) { return header_fields(r, true); }

Json to_json(const PromoDetail& d) {
  Json j = header_fields(d.header, false);
  Json rules = Json::array();
  for (const PromoRuleRow& r : d.rules) rules.push_back(to_json(r));
  j["rules"] = std::move(rules);
  return j;
}

std::vector<PromoRow> get_promos(Db& db, std::string_view search, std::string_view filter_status) {
  std::string_view text = trim_white_space(search);
  bool searching = !text.empty();
  // A status other than "1" or "0", the empty text included, adds no clause and lists active and
  // inactive promotions alike.
  bool by_status = filter_status == "1" || filter_status == "0";
  std::string sql(kPromoReadListColumns);
  if (searching) sql += kSearchClause;
  if (by_status) sql += kStatusClause[searching ? 1 : 0];
  sql += kListOrder;

  auto q = db.query_uncached(sql);
  // Binding follows the numbers in the clauses: search "abc" with status "0" binds "%abc%" to ?1
  // and 0 to ?2, while a blank search with status "0" binds 0 to ?1.
  int param = 1;
  if (searching) q.bind(param++, "%" + std::string(text) + "%");
  if (by_status) q.bind(param, static_cast<std::int64_t>(filter_status == "1" ? 1 : 0));
  std::vector<PromoRow> rows;
  while (q.step()) {
    rows.push_back({q.int64(0), q.text(1), q.text(2), q.text(3), q.int32(4), q.opt_text(5), q.opt_text(6), q.int32(7),
                    q.int32(8), q.text(9), q.text(10)});
  }
  return rows;
}

Result<PromoDetail> get_promo_detail(Db& db, std::int64_t id) {
  PromoDetail d;
  {
    auto q = db.query(kPromoReadSelectHeader);
    q.bind_all(id);
    if (!q.step()) return fail("Query returned no rows");
    // The 0 fills rules_count, which this SELECT lacks, so created_at and updated_at are columns 8
    // and 9 here, against 9 and 10 in get_promos.
    d.header = {q.int64(0),    q.text(1),  q.text(2), q.text(3), q.int32(4), q.opt_text(5),
                q.opt_text(6), q.int32(7), 0,         q.text(8), q.text(9)};
  }
  {
    auto q = db.query(kSelectRules);
    q.bind_all(id);
    while (q.step()) {
      d.rules.push_back(
          {q.int64(0), q.int64(1), q.text(2), q.int64(3), q.text(4), q.int32(5), q.text(6), q.opt_real(7), {}});
    }
  }
  // Bonuses are fetched once the rule statement has been read to its end and left its scope, with
  // one query per rule.
  for (PromoRuleRow& r : d.rules) r.bonuses = read_bonuses(db, r.id);
  return d;
}

}  // namespace orven::db
