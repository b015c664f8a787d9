// The purchase list screen's two reads: one page of purchases with the count
// and totals of all that match, and the figures of the date range.

#include <fmt/format.h>

#include <limits>

#include "db/codec/unicode_text.h"
#include "db/kredit.h"
#include "db/pembelian.h"
#include "db/pembelian/purchase_internal.h"
#include "db/store/money.h"
#include "db/store/sql_values.h"

namespace orven::db {
namespace {

// The fixed pieces the list statements are built from; nothing the page sends
// ever reaches the SQL text.
constexpr std::string_view kFrom = " FROM pembelian p LEFT JOIN supplier s ON s.id_supplier = p.id_supplier";
constexpr std::string_view kInRange = " WHERE p.created_at >= ?1 AND p.created_at <= ?2";
constexpr std::string_view kPembelianListSearch = " AND (p.no_faktur LIKE ?3 OR s.nama LIKE ?3)";
constexpr std::string_view kLive = " AND p.status != 'void'";
// The unary plus keeps the planner off the status index, so the page is read
// in order along the date index, without a sort.
constexpr std::string_view kVoid = " AND +p.status = 'void'";
constexpr std::string_view kColumns =
    "SELECT p.id_pembelian, p.id_supplier, COALESCE(s.nama, 'Supplier Dihapus'), p.no_faktur, p.total_item, "
    "p.total_harga, p.diskon, p.bayar, p.status, p.void_reason, p.created_at";
// Totals of stored amounts may pass 64 bits: they saturate.
std::string summary_statement() {
  return fmt::format(
      "SELECT COUNT(*), {}, {} FROM pembelian "
      "WHERE created_at >= ?1 AND created_at <= ?2 AND status != 'void'",
      saturating_sum_sql("total_harga"), saturated_sum_sql("total_item"));
}

}  // namespace

namespace purchase {

std::string list_filter(bool searching, const std::optional<std::string>& status) {
  std::string filter(kInRange);
  if (searching) filter += kPembelianListSearch;
  if (status == "selesai") filter += kLive;
  if (status == "void") filter += kVoid;
  return filter;
}

std::string list_page_statement(const std::string& filter, bool ascending, int limit_param) {
  return fmt::format("{}, {}{}{} ORDER BY p.created_at {} LIMIT ?{} OFFSET ?{}", kColumns, kPurchasePaidAfterPosting,
                     kFrom, filter, ascending ? "ASC" : "DESC", limit_param, limit_param + 1);
}

}  // namespace purchase

Result<PembelianPage> get_purchase_page(Db& db, const PembelianListRequest& request) {
  return db_errors_as_failure([&]() -> Result<PembelianPage> {
    std::vector<SqlValue> range = whole_days(request.date_start, request.date_end);
    std::string_view search = trim_white_space(request.search);
    std::string pattern = fmt::format("%{}%", search);
    std::string filter = purchase::list_filter(!search.empty(), request.status);
    auto bind_filter = [&](Query& q) {
      bind_values(q, range);
      if (!search.empty()) q.bind(3, pattern);
    };

    PembelianPage page;
    {
      auto q = db.query(fmt::format("SELECT COUNT(*){}{}", kFrom, filter));
      bind_filter(q);
      page.total = page.filtered = q.single_int64();
    }
    {
      auto q = db.query(fmt::format("SELECT {}, {}{}{}{}", saturating_sum_sql("p.total_harga"),
                                    saturated_sum_sql("p.total_item"), kFrom, filter, kLive));
      bind_filter(q);
      q.step();
      page.grand_total = read_saturating_sum(q, 0);
      page.grand_item = q.int64(2);
    }
    // A page past the 64-bit range is past the end: no rows.
    std::int64_t offset = 0;
    if (__builtin_mul_overflow(std::max<std::int64_t>(request.page, 1) - 1, request.limit, &offset)) return page;
    int limit_param = search.empty() ? 3 : 4;
    bool ascending = to_lower(request.sort_dir) == "asc";
    auto q = db.query(purchase::list_page_statement(filter, ascending, limit_param));
    bind_filter(q);
    q.bind(limit_param, request.limit);
    q.bind(limit_param + 1, offset);
    while (q.step()) {
      PembelianRow r{q.int64(0), q.int64(1), q.text(2), q.text(3), q.int32(4),    q.int64(5),
                     q.int64(6), q.int64(7), 0,         q.text(8), q.opt_text(9), q.text(10)};
      // What is still owed, as the payable reads it: paid at posting and by
      // the payable's active payments since.
      r.sisa = saturating_sub(saturating_sub(saturating_sub(r.total_harga, r.diskon), r.bayar), q.int64(11));
      page.data.push_back(std::move(r));
    }
    return page;
  });
}

Result<RingkasanPembelian> get_purchase_summary(Db& db, std::string_view date_start, std::string_view date_end) {
  return db_errors_as_failure([&]() -> Result<RingkasanPembelian> {
    auto q = db.query(summary_statement());
    bind_values(q, whole_days(date_start, date_end));
    q.step();
    // The average divides the exact sum: only the figures answered saturate.
    WideInt total = read_wide_sum(q, 1);
    RingkasanPembelian r{q.int64(0), saturate(total), q.int64(3), 0};
    r.rata_rata = saturating_average(total, r.total_transaksi);
    return r;
  });
}

}  // namespace orven::db
