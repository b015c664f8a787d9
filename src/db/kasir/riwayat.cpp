// The sales history: one page of sale headers with their count and totals,
// and the summary cards. Sort direction and status pick fixed SQL fragments;
// dates, cashier, limit and offset are bound.

#include <fmt/format.h>

#include "base/log.h"
#include "db/codec/unicode_text.h"
#include "db/kasir.h"
#include "db/store/money.h"
#include "db/store/page_offset.h"
#include "db/store/sql_values.h"

namespace orven::db {
namespace {

constexpr std::string_view kKasirRiwayatRange = "pj.created_at >= ?1 AND pj.created_at <= ?2";
constexpr std::string_view kOnlyVoid = " AND pj.status = 'void'";
constexpr std::string_view kNotVoid = " AND pj.status != 'void'";
// The unary "+" keeps SQLite off the cashier index: a shop has a handful of
// cashiers, so the range on created_at is what narrows a long history.
constexpr std::string_view kOfUser = " AND +pj.id_user = ?3";

constexpr std::string_view kSelectRows =
    "SELECT pj.id_penjualan, pj.total_item, pj.total_harga, pj.diskon, pj.bayar, pj.diterima, "
    "(pj.diterima - pj.total_harga) AS kembalian, pj.status, pj.void_reason, pj.id_user, "
    "COALESCE(u.name, '-') AS nama_kasir, pj.created_at FROM penjualan pj LEFT JOIN users u ON u.id = pj.id_user "
    "WHERE ";
constexpr std::string_view kAscending = " ORDER BY pj.created_at ASC";
constexpr std::string_view kDescending = " ORDER BY pj.created_at DESC";

// The revenue is summed exact (a long period may pass 64 bits): the average
// divides the exact sum, and only the answered figures saturate.
std::string summary_statement() {
  return fmt::format(
      "SELECT COUNT(*), {}, {} FROM penjualan "
      "WHERE created_at >= ?1 AND created_at <= ?2 AND status != 'void' AND (?3 IS NULL OR id_user = ?3)",
      saturating_sum_sql("total_harga"), saturated_sum_sql("total_item"));
}

// The WHERE condition and its bound values: the range, then the status, then the cashier.
std::string condition(const RiwayatFilter& f, std::vector<SqlValue>& values) {
  values = whole_days(f.date_start, f.date_end);
  std::string sql(kKasirRiwayatRange);
  if (f.status == "void") {
    sql += kOnlyVoid;
  } else if (f.status == "selesai") {
    sql += kNotVoid;
  }
  if (f.id_user) {
    sql += kOfUser;
    values.emplace_back(*f.id_user);
  }
  return sql;
}

PenjualanRow read_row(const Query& q) {
  return PenjualanRow{q.text(0),  q.int32(1), q.int64(2),    q.int64(3), q.int64(4), q.int64(5),
                      q.int64(6), q.text(7),  q.opt_text(8), q.int64(9), q.text(10), q.text(11)};
}

}  // namespace

Json to_json(const PenjualanRow& r) {
  return Json{{"id_penjualan", r.id_penjualan},
              {"total_item", r.total_item},
              {"total_harga", r.total_harga},
              {"diskon", r.diskon},
              {"bayar", r.bayar},
              {"diterima", r.diterima},
              {"kembalian", r.kembalian},
              {"status", r.status},
              {"void_reason", json_or_null(r.void_reason)},
              {"id_user", r.id_user},
              {"nama_kasir", r.nama_kasir},
              {"created_at", r.created_at}};
}

Json to_json(const PenjualanPage& p) {
  Json data = Json::array();
  for (const PenjualanRow& r : p.data) data.push_back(to_json(r));
  return Json{{"data", data},
              {"total", p.total},
              {"filtered", p.filtered},
              {"grand_total", p.grand_total},
              {"grand_item", p.grand_item}};
}

Json to_json(const RingkasanRiwayatPenjualan& r) {
  return Json{{"total_transaksi", r.total_transaksi},
              {"total_pendapatan", r.total_pendapatan},
              {"total_item", r.total_item},
              {"rata_rata", r.rata_rata}};
}

PenjualanPage get_penjualan_paginated(Db& db, const RiwayatFilter& filter, std::string_view sort_dir, std::int64_t page,
                                      std::int64_t limit) {
  bool ascending = to_lower(sort_dir) == "asc";
  std::vector<SqlValue> values;
  std::string where = condition(filter, values);
  PenjualanPage out;
  {
    auto q = db.query("SELECT COUNT(*) FROM penjualan pj WHERE " + where);
    bind_values(q, values);
    out.total = out.filtered = q.single_int64();
  }
  {
    auto q = db.query(fmt::format("SELECT COALESCE({},0), {} FROM penjualan pj WHERE ",
                                  saturating_total_sql("pj.total_harga"), saturated_sum_sql("pj.total_item")) +
                      where + std::string(kNotVoid));
    bind_values(q, values);
    if (q.step()) {
      out.grand_total = read_saturating_total(q, 0);
      out.grand_item = q.int64(1);
    }
  }
  int next = static_cast<int>(values.size()) + 1;
  std::string sql = std::string(kSelectRows) + where + std::string(ascending ? kAscending : kDescending) +
                    fmt::format(" LIMIT ?{} OFFSET ?{}", next, next + 1);
  auto q = db.query(sql);
  bind_values(q, values);
  // A huge page saturates past the end and answers an empty page.
  q.bind(next, limit).bind(next + 1, page_offset(std::max<std::int64_t>(page, 1), limit));
  while (q.step()) out.data.push_back(read_row(q));
  log::debug(kKasirLog, "📜 Riwayat penjualan: {} baris dari {}", out.data.size(), out.total);
  return out;
}

RingkasanRiwayatPenjualan get_penjualan_summary(Db& db, std::string_view date_start, std::string_view date_end,
                                                std::optional<std::int64_t> id_user) {
  static const std::string summary = summary_statement();
  auto q = db.query(summary);
  bind_values(q, whole_days(date_start, date_end));
  q.bind(3, id_user);
  RingkasanRiwayatPenjualan r;
  WideInt pendapatan = 0;
  if (q.step()) {
    r.total_transaksi = q.int64(0);
    pendapatan = read_wide_sum(q, 1);
    r.total_item = q.int64(3);
  }
  r.total_pendapatan = saturate(pendapatan);
  r.rata_rata = saturating_average(pendapatan, r.total_transaksi);
  return r;
}

}  // namespace orven::db
