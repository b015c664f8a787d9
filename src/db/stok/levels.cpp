// Stock on hand: the paged stock list, the low-stock list and the shop-wide
// minimum it is measured against.

#include <algorithm>
#include <charconv>
#include <string>

#include "db/audit_log.h"
#include "db/codec/unicode_text.h"
#include "db/stok.h"
#include "db/store/metadata.h"
#include "db/store/page_offset.h"
#include "db/user.h"

namespace orven::db {
namespace {

constexpr std::int64_t kStokLevelsMaxLimit = 200;

// The name of the product's unit with the smallest konversi, then row id.
constexpr std::string_view kStokLevelsBaseUnitName =
    "COALESCE((SELECT s.nama_satuan FROM data_produk_satuan ps JOIN data_satuan s ON s.id_satuan = ps.id_satuan "
    "WHERE ps.id_produk = p.id_produk ORDER BY ps.konversi ASC, ps.id ASC LIMIT 1), '-')";

// The id settles equal names. Without it, products sharing a name could swap places between two
// requests and show up on two pages or on none. The subquery in get_stock_list that picks the
// page's ids must sort the same way.
constexpr std::string_view kStokLevelsOrder = "ORDER BY p.nama_produk COLLATE NOCASE, p.id_produk";

// Has the same condition as the list in get_low_stock, so the count and the rows speak of the same
// products.
constexpr std::string_view kCountLow = "SELECT COUNT(*) FROM data_produk WHERE is_active = 1 AND stok_dasar <= ?1";

// 0 becomes 1 and 500 becomes 200. The lower bound matters because SQLite takes a negative LIMIT
// as no limit at all.
std::int64_t clamp_limit(std::int64_t limit) { return std::clamp<std::int64_t>(limit, 1, kStokLevelsMaxLimit); }

// An optional sign, then decimal digits only: no grouping, no fraction.
std::optional<std::int64_t> parse_whole_number(std::string_view text) {
  std::string_view digits = text;
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) digits.remove_prefix(1);
  if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  // std::from_chars reads a leading minus but refuses a plus, so "+5" is cut to "5" while "-5"
  // stays whole.
  if (text.front() == '+') text.remove_prefix(1);
  std::int64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Digits alone do not prove that the number fits: a value past 64 bits ends here as nullopt and
  // is not cut short.
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

Json to_json(const StokRow& r) {
  return Json{{"id_produk", r.id_produk},     {"kode_produk", r.kode_produk},
              {"nama_produk", r.nama_produk}, {"nama_kategori", json_or_null(r.nama_kategori)},
              {"stok_dasar", r.stok_dasar},   {"nama_satuan_dasar", r.nama_satuan_dasar}};
}

Json to_json(const StokPage& page) {
  Json data = Json::array();
  for (const StokRow& r : page.data) data.push_back(to_json(r));
  return Json{{"data", std::move(data)}, {"total", page.total}};
}

Json to_json(const StokMenipisResult& result) {
  Json items = Json::array();
  for (const StokMenipisRow& r : result.items) {
    items.push_back(Json{{"id_produk", r.id_produk},
                         {"kode_produk", r.kode_produk},
                         {"nama_produk", r.nama_produk},
                         {"stok_dasar", r.stok_dasar},
                         {"nama_satuan_dasar", r.nama_satuan_dasar}});
  }
  return Json{{"minimum", result.minimum}, {"total", result.total}, {"items", std::move(items)}};
}

Result<StokPage> get_stock_list(Db& db, std::int64_t actor_id, const StokListRequest& request) {
  ORVEN_CHECK(require_admin(db, actor_id));
  return db_errors_as_failure([&]() -> Result<StokPage> {
    // "%" and "_" typed into the search act as wildcards, as the shop expects
    // of a plain search box.
    std::string filter = "p.is_active = 1";
    std::string pattern(trim_white_space(request.search));
    bool searching = !pattern.empty();
    // A blank search adds no condition, so the list holds every active product in the category
    // asked for. " kopi " is trimmed and matched as "%kopi%".
    if (searching) {
      filter += " AND (p.nama_produk LIKE ? OR p.kode_produk LIKE ?)";
      pattern = "%" + pattern + "%";
    }
    if (request.id_kategori) filter += " AND p.id_kategori = ?";
    // Binds in the order the placeholders stand in filter, and must follow that text if a
    // condition is added. The answer is the next free index: 1 with no conditions, 3 with a search
    // alone, 4 with a search and a category.
    auto bind_filter = [&](Query& q) {
      int i = 1;
      if (searching) {
        q.bind(i++, pattern);
        q.bind(i++, pattern);
      }
      if (request.id_kategori) q.bind(i++, *request.id_kategori);
      return i;
    };

    StokPage page;
    {
      // Counts under the same filter but without a limit, so total is the size of the whole list,
      // not of the page.
      auto q = db.query("SELECT COUNT(*) FROM data_produk p WHERE " + filter);
      bind_filter(q);
      page.total = q.single_int64();
    }
    std::int64_t limit = clamp_limit(request.limit);
    // The page's ids first: a far page skips bare ids, and only its own rows
    // look up their category and base unit.
    auto q = db.query("SELECT p.id_produk, p.kode_produk, p.nama_produk, k.nama_kategori, p.stok_dasar, " +
                      std::string(kStokLevelsBaseUnitName) +
                      " FROM data_produk p LEFT JOIN kategori k ON k.id_kategori = p.id_kategori "
                      "WHERE p.id_produk IN (SELECT p.id_produk FROM data_produk p WHERE " +
                      filter + " ORDER BY p.nama_produk COLLATE NOCASE, p.id_produk LIMIT ? OFFSET ?) " +
                      std::string(kStokLevelsOrder));
    // This works because the filter holds the statement's first placeholders. With a search and a
    // category, the limit goes to 4 and the offset to 5; a new "?" ahead of the filter would shift
    // them all.
    int next = bind_filter(q);
    q.bind(next, limit);
    q.bind(next + 1, page_offset(request.page, limit));
    while (q.step()) {
      page.data.push_back(StokRow{q.int64(0), q.text(1), q.text(2), q.opt_text(3), q.int64(4), q.text(5)});
    }
    return page;
  });
}

std::optional<std::int64_t> read_stock_minimum(Db& db) {
  std::optional<std::string> stored;
  try {
    stored = read_metadata(db, kStokMinimumKey);
  } catch (const DbError&) {
    // An unreadable minimum only switches the low-stock list off.
    return std::nullopt;
  }
  if (!stored) return std::nullopt;
  auto minimum = parse_whole_number(trim_white_space(*stored));
  // A stored 0 counts as no minimum, which is how set_stock_minimum turns the low-stock list off.
  if (!minimum || *minimum <= 0) return std::nullopt;
  return minimum;
}

Result<StokMenipisResult> get_low_stock(Db& db, std::int64_t actor_id, std::int64_t limit) {
  ORVEN_CHECK(require_admin(db, actor_id));
  StokMenipisResult result;
  auto minimum = read_stock_minimum(db);
  // Having no minimum is a normal answer, not a failure: minimum 0, total 0 and no items.
  if (!minimum) return result;
  return db_errors_as_failure([&]() -> Result<StokMenipisResult> {
    result.minimum = *minimum;
    // Counts all matches, whereas items stops at the limit: with 350 low products and a limit of
    // 50, total is 350 beside 50 rows. A stock equal to the minimum is included.
    result.total = db.query(kCountLow).bind_all(*minimum).single_int64();
    auto q = db.query("SELECT p.id_produk, p.kode_produk, p.nama_produk, p.stok_dasar, " +
                      std::string(kStokLevelsBaseUnitName) +
                      " FROM data_produk p WHERE p.is_active = 1 AND p.stok_dasar <= ?1"
                      " ORDER BY p.stok_dasar ASC, p.nama_produk COLLATE NOCASE LIMIT ?2");
    q.bind_all(*minimum, clamp_limit(limit));
    while (q.step()) result.items.push_back(StokMenipisRow{q.int64(0), q.text(1), q.text(2), q.int64(3), q.text(4)});
    return result;
  });
}

Status set_stock_minimum(Db& db, std::int64_t actor_id, std::int64_t nilai) {
  ORVEN_CHECK(require_admin(db, actor_id));
  // 0 is let through on purpose as the value that switches the minimum off.
  if (nilai < 0 || nilai > kStokMinimumMax) return fail("Stok minimum tidak valid");
  // A failed write returns from here, so the audit row below is written only for a minimum that
  // was stored.
  ORVEN_CHECK(db_errors_as_failure([&]() -> Status {
    write_metadata(db, kStokMinimumKey, std::to_string(nilai));
    return ok();
  }));
  write_audit_log(db, actor_id, "stok.minimum", "sync_metadata", 0, Json{{"nilai", nilai}});
  return ok();
}

}  // namespace orven::db
