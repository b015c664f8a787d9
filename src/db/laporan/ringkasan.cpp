// The one sales summary: sales, discounts, returns, cost of goods, gross
// profit and margin of a period, under either cost method.

#include <fmt/format.h>

#include <cmath>

#include "db/derived/sales_by_day.h"
#include "db/laporan.h"
#include "db/store/money.h"

namespace orven::db {
namespace {

void append(SqlStatement& s, const SqlCondition& c) {
  s.sql += c.sql;
  s.values.insert(s.values.end(), c.values.begin(), c.values.end());
}

SqlStatement returns_statement(const LaporanFilter& f, bool fifo) {
  SqlCondition sale = build_sale_filter(f, "semua");  // for its two period bounds
  SqlCondition cond{"r.status = 'selesai' AND r.created_at >= ? AND r.created_at <= ?",
                    {sale.values[0], sale.values[1]}};
  if (f.id_user) {
    cond.sql += " AND +pj.id_user = ?";
    cond.values.emplace_back(*f.id_user);
  }
  if (f.id_member) {
    cond.sql += " AND +pj.id_member = ?";
    cond.values.emplace_back(*f.id_member);
  }
  if (!f.id_kategori && !f.id_produk && !f.id_satuan) {
    SqlStatement s{fmt::format("SELECT COUNT(*), COALESCE({},0), COALESCE({},0)\n"
                               "      FROM retur_penjualan r CROSS JOIN penjualan pj ON pj.id_penjualan = "
                               "r.id_penjualan WHERE ",
                               saturating_total_sql("r.total_refund"),
                               saturating_total_sql(fifo ? "COALESCE(r.total_hpp_fifo, r.total_hpp)" : "r.total_hpp")),
                   {}};
    append(s, cond);
    return s;
  }
  if (f.id_kategori) {
    cond.sql += " AND dp.id_kategori = ?";
    cond.values.emplace_back(*f.id_kategori);
  }
  if (f.id_produk) {
    cond.sql += " AND +rd.id_produk = ?";
    cond.values.emplace_back(*f.id_produk);
  }
  if (f.id_satuan) {
    cond.sql += " AND rd.id_satuan = ?";
    cond.values.emplace_back(*f.id_satuan);
  }
  SqlStatement s{fmt::format("SELECT COUNT(DISTINCT r.id_retur), COALESCE({},0), COALESCE({},0)\n"
                             "      FROM retur_penjualan r\n"
                             "      CROSS JOIN retur_penjualan_detail rd ON r.id_retur = rd.id_retur\n"
                             "      CROSS JOIN penjualan pj ON pj.id_penjualan = r.id_penjualan\n"
                             "      CROSS JOIN data_produk dp ON dp.id_produk = rd.id_produk\n"
                             "      WHERE ",
                             saturating_total_sql("rd.subtotal"),
                             saturating_total_sql(fifo ? "COALESCE(rd.hpp_fifo, rd.jumlah * rd.harga_beli_copy)"
                                                       : "rd.jumlah * rd.harga_beli_copy")),
                 {}};
  append(s, cond);
  return s;
}

// The summary of the statements, in the order they run.
Result<RingkasanPenjualan> summarize_sales_with(Db& db, const SummaryStatements& st) {
  return db_errors_as_failure([&]() -> Result<RingkasanPenjualan> {
    RingkasanPenjualan r;
    std::int64_t gross0 = 0;
    std::int64_t base = 0;
    std::int64_t cost = 0;
    {
      Query q = db.query_uncached(st.sales.sql);
      bind_values(q, st.sales.values);
      q.step();
      if (st.lines) {
        std::int64_t total = read_saturating_total(q, 2);
        r.jumlah_transaksi = q.int64(0);
        r.total_item = q.int64(1);
        r.diskon_promo = read_saturating_total(q, 3);
        r.potongan_point = read_saturating_total(q, 4);
        gross0 = saturating_add(saturating_add(total, r.diskon_promo), r.potongan_point);
        base = total;
        Query l = db.query_uncached(st.lines->sql);
        bind_values(l, st.lines->values);
        l.step();
        cost = read_saturating_total(l, 0);
        r.hpp_estimasi_count = l.int64(1);
        std::int64_t line_sum = read_saturating_total(l, 2);
        r.tanpa_alokasi_point = false;
        r.konsisten = total == std::max<std::int64_t>(saturating_sub(line_sum, r.potongan_point), 0);
      } else {
        r.jumlah_transaksi = q.int64(0);
        r.total_item = q.int64(1);
        gross0 = base = read_saturating_total(q, 2);
        cost = read_saturating_total(q, 3);
        r.hpp_estimasi_count = q.int64(4);
        r.tanpa_alokasi_point = true;
        r.konsisten = true;
      }
    }
    if (st.returns) {
      Query q = db.query_uncached(st.returns->sql);
      bind_values(q, st.returns->values);
      q.step();
      r.retur_jumlah = q.int64(0);
      r.retur_total = read_saturating_total(q, 1);
      r.retur_hpp = read_saturating_total(q, 2);
    }
    r.penjualan_kotor = saturating_sub(gross0, r.retur_total);
    r.penjualan_bersih = saturating_sub(base, r.retur_total);
    r.hpp = saturating_sub(cost, r.retur_hpp);
    r.laba_kotor = saturating_sub(r.penjualan_bersih, r.hpp);
    r.margin_kotor = margin_percent(r.laba_kotor, r.penjualan_bersih);
    r.rata_rata = r.jumlah_transaksi > 0 ? r.penjualan_bersih / r.jumlah_transaksi : 0;
    {
      Query q = db.query_uncached(st.voids.sql);
      bind_values(q, st.voids.values);
      q.step();
      r.void_jumlah = q.int64(0);
      r.void_total = read_saturating_total(q, 1);
    }
    return r;
  });
}

}  // namespace

const std::string_view kUnitBuyingPriceSql =
    "COALESCE(pd.harga_beli_copy,\n"
    "      (SELECT CAST(COALESCE(ps.harga_beli, 0) AS INTEGER) FROM data_produk_satuan ps\n"
    "      WHERE ps.id_produk = pd.id_produk AND ps.id_satuan = pd.id_satuan LIMIT 1), 0)";

const std::string_view kStockMovementValueSql =
    "s.qty * COALESCE((SELECT CAST(COALESCE(ps.harga_beli, 0) AS INTEGER) FROM data_produk_satuan ps "
    "WHERE ps.id_produk = s.id_produk ORDER BY ps.konversi ASC, ps.id ASC LIMIT 1), 0)";

std::string line_cost_sql(bool fifo) {
  return fifo ? fmt::format("COALESCE(pd.hpp_fifo, pd.jumlah * {})", kUnitBuyingPriceSql)
              : fmt::format("pd.jumlah * {}", kUnitBuyingPriceSql);
}

double margin_percent(std::int64_t part, std::int64_t base) {
  if (base == 0) return 0;
  return std::round(static_cast<double>(part) / static_cast<double>(base) * 1000.0) / 10.0;
}

SummaryStatements summary_statements(const LaporanFilter& f, bool fifo) {
  SqlCondition sale = build_sale_filter(f, std::nullopt);
  SummaryStatements out;
  if (!has_line_filter(f)) {
    out.sales = {fmt::format("SELECT COUNT(*), COALESCE(SUM(pj.total_item),0), COALESCE({},0),\n"
                             "      COALESCE({},0), COALESCE({},0)\n"
                             "      FROM penjualan pj WHERE ",
                             saturating_total_sql("pj.total_harga"), saturating_total_sql("pj.diskon"),
                             saturating_total_sql("pj.potongan_point")),
                 {}};
    append(out.sales, sale);
    SqlStatement lines{fmt::format("SELECT COALESCE({},0), COALESCE(SUM(pd.hpp_estimasi),0),\n"
                                   "      COALESCE({},0)\n"
                                   "      FROM penjualan pj CROSS JOIN penjualan_detail pd ON pj.id_penjualan = "
                                   "pd.id_penjualan\n"
                                   "      WHERE ",
                                   saturating_total_sql(line_cost_sql(fifo)), saturating_total_sql("pd.subtotal")),
                       {}};
    append(lines, sale);
    out.lines = std::move(lines);
  } else {
    out.sales = {fmt::format("SELECT COUNT(DISTINCT pd.id_penjualan), COALESCE(SUM(CASE WHEN pd.is_bonus = 0 THEN 1 "
                             "ELSE 0 END),0),\n"
                             "      COALESCE({},0), COALESCE({},0),\n"
                             "      COALESCE(SUM(pd.hpp_estimasi),0)\n"
                             "      FROM penjualan pj\n"
                             "      CROSS JOIN penjualan_detail pd ON pj.id_penjualan = pd.id_penjualan\n"
                             "      CROSS JOIN data_produk dp ON dp.id_produk = pd.id_produk\n"
                             "      WHERE ",
                             saturating_total_sql("pd.subtotal"), saturating_total_sql(line_cost_sql(fifo))),
                 {}};
    append(out.sales, sale);
    append(out.sales, build_line_filter(f));
  }
  if (!f.hanya_bonus.value_or(false)) out.returns = returns_statement(f, fifo);
  out.voids = {
      fmt::format("SELECT COUNT(*), COALESCE({},0) FROM penjualan pj WHERE ", saturating_total_sql("pj.total_harga")),
      {}};
  append(out.voids, build_sale_filter(f, "void"));
  return out;
}

Result<RingkasanPenjualan> summarize_sales(Db& db, const LaporanFilter& filter, bool fifo) {
  ORVEN_CHECK(validate_report_dates(filter));
  // Held day totals are not kept up: the records answer a period holding one.
  std::optional<SummaryStatements> kept = sales_by_day_held_between(db, filter.date_start, filter.date_end)
                                              ? std::nullopt
                                              : day_total_summary_statements(filter, fifo);
  if (!kept) return summarize_sales_from_records(db, filter, fifo);
  return summarize_sales_with(db, *kept);
}

Result<RingkasanPenjualan> summarize_sales_from_records(Db& db, const LaporanFilter& filter, bool fifo) {
  ORVEN_CHECK(validate_report_dates(filter));
  return summarize_sales_with(db, summary_statements(filter, fifo));
}

Json to_json(const RingkasanPenjualan& r) {
  return Json{{"jumlah_transaksi", r.jumlah_transaksi},
              {"total_item", r.total_item},
              {"penjualan_kotor", r.penjualan_kotor},
              {"diskon_promo", r.diskon_promo},
              {"potongan_point", r.potongan_point},
              {"penjualan_bersih", r.penjualan_bersih},
              {"hpp", r.hpp},
              {"laba_kotor", r.laba_kotor},
              {"margin_kotor", r.margin_kotor},
              {"rata_rata", r.rata_rata},
              {"hpp_estimasi_count", r.hpp_estimasi_count},
              {"void_jumlah", r.void_jumlah},
              {"void_total", r.void_total},
              {"retur_jumlah", r.retur_jumlah},
              {"retur_total", r.retur_total},
              {"retur_hpp", r.retur_hpp},
              {"tanpa_alokasi_point", r.tanpa_alokasi_point},
              {"konsisten", r.konsisten}};
}

}  // namespace orven::db
