// The returns list of a period and one return's detail, for the Admin's
// returns screen. The status picks a fixed SQL fragment; dates, search, limit
// and offset are bound.

#include <algorithm>

#include "db/codec/unicode_text.h"
#include "db/retur.h"
#include "db/store/money.h"
#include "db/store/page_offset.h"
#include "db/store/sql_values.h"
#include "db/user.h"

namespace orven::db {
namespace {

// Reads returns in two ways: a filtered page with its count and refund total, and a single return
// with its lines. For the page, condition() builds one WHERE text and its values, and the count,
// the total and the page query share both, so they agree on the filter. Both ways select the
// header through the same statement start and read it with read_return. The public functions check
// the actor first and turn database errors into a failed result.
constexpr std::string_view kReturListSelectReturn =
    "SELECT r.id_retur, r.no_retur, r.id_penjualan, r.created_at, r.total_refund, r.alasan, u.name, r.status, "
    "r.batal_reason FROM retur_penjualan r LEFT JOIN users u ON u.id = r.id_user";
constexpr std::string_view kReturListRange = "r.created_at >= ?1 AND r.created_at <= ?2";
constexpr std::string_view kOnlyBatal = " AND r.status = 'batal'";
constexpr std::string_view kOnlySelesai = " AND r.status = 'selesai'";
// ?3 stands twice in the text but takes one bound value, since numbered placeholders share it.
constexpr std::string_view kReturListSearch = " AND (r.no_retur LIKE ?3 OR r.id_penjualan LIKE ?3)";

// A line whose product is gone from data_produk is dropped by the inner join; a line whose unit is
// gone stays, with '-' as its unit name.
constexpr std::string_view kDetailLines =
    "SELECT d.id_produk, dp.kode_produk, dp.nama_produk, COALESCE(s.nama_satuan,'-'), d.jumlah, d.harga_jual, "
    "d.subtotal FROM retur_penjualan_detail d JOIN data_produk dp ON dp.id_produk = d.id_produk "
    "LEFT JOIN data_satuan s ON s.id_satuan = d.id_satuan WHERE d.id_retur = ?1 ORDER BY d.id";

// Reads by position, so it must change together with the column order of kReturListSelectReturn. A
// NULL created_at becomes an empty text, and a return without a matching user keeps an empty name.
ReturRow read_return(const Query& q) {
  return ReturRow{q.int64(0),    q.text(1), q.text(2),    q.opt_text(3).value_or(""), q.int64(4), q.opt_text(5),
                  q.opt_text(6), q.text(7), q.opt_text(8)};
}

// Replaces what values held. The placeholder numbers rest on the order here: the two day bounds
// take ?1 and ?2, so the search lands on ?3. A status other than "batal" or "selesai" adds no
// condition and lists both kinds.
std::string condition(const ReturListRequest& request, std::vector<SqlValue>& values) {
  values = whole_days(request.date_start, request.date_end);
  std::string sql(kReturListRange);
  if (request.status == "batal") {
    sql += kOnlyBatal;
  } else if (request.status == "selesai") {
    sql += kOnlySelesai;
  }
  std::string_view search = request.search ? trim_white_space(*request.search) : std::string_view();
  // A missing or blank search adds neither the fragment nor a value; the two must be added
  // together, or the later numbers no longer fit.
  if (!search.empty()) {
    sql += kReturListSearch;
    values.emplace_back("%" + std::string(search) + "%");
  }
  return sql;
}

ReturPage read_page(Db& db, const ReturListRequest& request) {
  // A limit of 0 becomes 1 and one above kReturPageMax is cut to it; page 0 or below reads as page
  // 1.
  std::int64_t limit = std::clamp<std::int64_t>(request.limit, 1, kReturPageMax);
  std::int64_t offset = page_offset(std::max<std::int64_t>(request.page, 1), limit);
  std::vector<SqlValue> values;
  std::string where = condition(request, values);
  ReturPage out;
  {
    // The conditions name only columns of r, so the count and the total do without the users join.
    auto q = db.query("SELECT COUNT(*) FROM retur_penjualan r WHERE " + where);
    bind_values(q, values);
    out.total = q.single_int64();
  }
  {
    // Saturates: the refunds of a long period may pass 64 bits.
    auto q = db.query("SELECT COALESCE(" + saturating_total_sql("r.total_refund") +
                      ",0) FROM retur_penjualan r WHERE " + where + std::string(kOnlySelesai));
    bind_values(q, values);
    // Only 'selesai' returns add to the total. With the "batal" filter the two status conditions
    // exclude each other, no row matches and the total is 0.
    out.total_refund = q.step() ? read_saturating_total(q, 0) : 0;
  }
  // Limit and offset follow the shared values: ?3 and ?4 without a search, ?4 and ?5 with one.
  int next = static_cast<int>(values.size()) + 1;
  // id_retur settles the order of returns with the same created_at, so a row does not move between
  // pages.
  auto q = db.query(std::string(kReturListSelectReturn) + " WHERE " + where +
                    " ORDER BY r.created_at DESC, r.id_retur DESC" + " LIMIT ?" + std::to_string(next) + " OFFSET ?" +
                    std::to_string(next + 1));
  bind_values(q, values);
  q.bind(next, limit).bind(next + 1, offset);
  while (q.step()) out.data.push_back(read_return(q));
  return out;
}

// The header is read first, so an unknown id fails before its lines are queried. The status is not
// tested: a 'batal' return can be opened too.
Result<ReturDetail> read_detail(Db& db, std::int64_t id_retur) {
  ReturDetail out;
  {
    auto q = db.query(std::string(kReturListSelectReturn) + " WHERE r.id_retur = ?1");
    q.bind_all(id_retur);
    if (!q.step()) return fail("Retur tidak ditemukan");
    out.header = read_return(q);
  }
  auto q = db.query(kDetailLines);
  q.bind_all(id_retur);
  while (q.step()) {
    out.items.push_back(
        ReturDetailItem{q.int64(0), q.text(1), q.text(2), q.text(3), q.int64(4), q.int64(5), q.int64(6)});
  }
  return out;
}

}  // namespace

Json to_json(const ReturRow& r) {
  return Json{{"id_retur", r.id_retur},
              {"no_retur", r.no_retur},
              {"id_penjualan", r.id_penjualan},
              {"created_at", r.created_at},
              {"total_refund", r.total_refund},
              {"alasan", json_or_null(r.alasan)},
              {"nama_user", json_or_null(r.nama_user)},
              {"status", r.status},
              {"batal_reason", json_or_null(r.batal_reason)}};
}

// total counts the returns that pass the filter on every page, so it can exceed the length of
// data.
Json to_json(const ReturPage& p) {
  Json data = Json::array();
  for (const ReturRow& r : p.data) data.push_back(to_json(r));
  return Json{{"data", data}, {"total", p.total}, {"total_refund", p.total_refund}};
}

Json to_json(const ReturDetail& d) {
  Json items = Json::array();
  for (const ReturDetailItem& i : d.items) {
    items.push_back(Json{{"id_produk", i.id_produk},
                         {"kode_produk", i.kode_produk},
                         {"nama_produk", i.nama_produk},
                         {"nama_satuan", i.nama_satuan},
                         {"jumlah", i.jumlah},
                         {"harga_jual", i.harga_jual},
                         {"subtotal", i.subtotal}});
  }
  return Json{{"header", to_json(d.header)}, {"items", items}};
}

Result<ReturPage> list_returns(Db& db, std::int64_t actor_id, const ReturListRequest& request) {
  ORVEN_CHECK(require_admin(db, actor_id));
  // read_page answers a plain ReturPage, so the lambda names its result type to have it wrapped;
  // read_detail already answers a Result.
  return db_errors_as_failure([&]() -> Result<ReturPage> { return read_page(db, request); });
}

Result<ReturDetail> get_return_detail(Db& db, std::int64_t actor_id, std::int64_t id_retur) {
  ORVEN_CHECK(require_admin(db, actor_id));
  return db_errors_as_failure([&] { return read_detail(db, id_retur); });
}

}  // namespace orven::db
