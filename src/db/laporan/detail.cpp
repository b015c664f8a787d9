// The sales-line report: the summary of the matching lines, one page of the
// lines themselves, or one page of them grouped per product, category or day
// (the grouped rows the gross-profit report shares).

#include <fmt/format.h>

#include "db/laporan.h"
#include "db/store/money.h"
#include "db/user.h"

namespace orven::db {
namespace {

// The dated sale headers first; each one's lines are found through it.
constexpr std::string_view kLineSource =
    "FROM penjualan pj\n"
    "      CROSS JOIN penjualan_detail pd ON pj.id_penjualan = pd.id_penjualan\n"
    "      CROSS JOIN data_produk dp ON dp.id_produk = pd.id_produk\n"
    "      LEFT JOIN kategori k ON k.id_kategori = dp.id_kategori\n"
    "      LEFT JOIN data_satuan s ON s.id_satuan = pd.id_satuan";

// Quantity in base units: jumlah 3 with konversi_copy 12 counts as 36, and a missing conversion
// counts as 1. The listed column, the sums and the group ordering share this one fragment, so they
// cannot drift apart.
const std::string kBaseQty = saturated_product_sql("pd.jumlah", "COALESCE(pd.konversi_copy, 1)");

// read_line takes these sixteen columns by position, 0 to 15, so a column added or moved here must
// be moved there too. The three gaps take the base quantity, the line cost and kLineSource, in
// that order. The text ends in an open WHERE, to which the caller must append a condition. The
// LEFT JOINs keep lines whose sale has no matching user or member.
constexpr std::string_view kLineColumns =
    "SELECT pj.created_at, pd.id_penjualan, pj.status, COALESCE(u.name,'-'), m.nama,\n"
    "      dp.kode_produk, dp.nama_produk, k.nama_kategori, COALESCE(s.nama_satuan,'-'),\n"
    "      pd.jumlah, {}, pd.harga_jual, pd.subtotal, {}, pd.is_bonus, pd.hpp_estimasi\n"
    "      {}\n"
    "      LEFT JOIN users u ON u.id = pj.id_user\n"
    "      LEFT JOIN member m ON m.id_member = pj.id_member\n"
    "      WHERE ";

// The cost used only to order by profit: a missing snapshot counts as 0.
std::string sort_cost(bool fifo) {
  std::string snapshot = saturated_product_sql("pd.jumlah", "COALESCE(pd.harga_beli_copy, 0)");
  // A line without a FIFO cost falls back to its snapshot, so both kinds can be ordered in one
  // list.
  return fifo ? fmt::format("COALESCE(pd.hpp_fifo, {})", snapshot) : snapshot;
}

// Joins two conditions as plain text, a before b, and their values in the same order, because the
// placeholders are matched by position. No connective is put between them, so b has to bring its
// own or be empty.
SqlCondition combined(const SqlCondition& a, const SqlCondition& b) {
  SqlCondition c{a.sql + b.sql, a.values};
  c.values.insert(c.values.end(), b.values.begin(), b.values.end());
  return c;
}

// Turns the caller's text into one of two fixed words, so the text itself does not reach the SQL.
// Any casing of "asc" gives ASC; everything else, empty text included, gives DESC.
std::string_view direction(std::string_view sort_dir) {
  // The length is tested first, so the indexing stays inside the text. Setting bit 0x20
  // lower-cases an ASCII letter: 'A' is 0x41 and becomes 0x61, 'a'.
  bool asc =
      sort_dir.size() == 3 && (sort_dir[0] | 0x20) == 'a' && (sort_dir[1] | 0x20) == 's' && (sort_dir[2] | 0x20) == 'c';
  return asc ? "ASC" : "DESC";
}

// Any other mode, a day mode included, makes sales_detail_report list single lines.
bool grouped_mode(std::string_view mode) { return mode == "produk" || mode == "kategori"; }

// Reads the current row of a kLineColumns statement; the caller must have stepped onto it. Member
// and category stay optional so that the JSON can answer null, while other columns that may be
// NULL become empty text.
BarisPenjualanDetail read_line(const Query& q) {
  BarisPenjualanDetail b;
  b.created_at = q.opt_text(0).value_or("");
  b.id_penjualan = q.text(1);
  b.status = q.opt_text(2).value_or("");
  b.nama_kasir = q.text(3);
  b.nama_member = q.opt_text(4);
  b.kode_produk = q.opt_text(5).value_or("");
  b.nama_produk = q.opt_text(6).value_or("");
  b.nama_kategori = q.opt_text(7);
  b.nama_satuan = q.text(8);
  b.jumlah = q.int64(9);
  b.qty_dasar = q.int64(10);
  b.harga_jual = q.int64(11);
  b.subtotal = q.int64(12);
  b.hpp = q.int64(13);
  // The unit cost is worked back from the line cost by integer division, which drops the
  // remainder: hpp 10000 over jumlah 3 gives 3333, so harga_beli times jumlah can fall short of
  // hpp. A quantity below 1 gives 0 and avoids dividing by zero.
  b.harga_beli = b.jumlah >= 1 ? b.hpp / b.jumlah : 0;
  b.laba = saturating_sub(b.subtotal, b.hpp);
  b.is_bonus = q.int64(14) != 0;
  b.hpp_estimasi = q.int64(15) != 0;
  return b;
}

Json to_json(const RingkasanDetail& r) {
  return Json{
      {"total_qty_dasar", r.total_qty_dasar}, {"total_penjualan", r.total_penjualan}, {"total_hpp", r.total_hpp},
      {"total_laba", r.total_laba},           {"potongan_point", r.potongan_point},   {"laba_kotor", r.laba_kotor}};
}

Json to_json(const BarisPenjualanDetail& b) {
  return Json{{"created_at", b.created_at},
              {"id_penjualan", b.id_penjualan},
              {"status", b.status},
              {"nama_kasir", b.nama_kasir},
              {"nama_member", json_or_null(b.nama_member)},
              {"kode_produk", b.kode_produk},
              {"nama_produk", b.nama_produk},
              {"nama_kategori", json_or_null(b.nama_kategori)},
              {"nama_satuan", b.nama_satuan},
              {"jumlah", b.jumlah},
              {"qty_dasar", b.qty_dasar},
              {"harga_jual", b.harga_jual},
              {"subtotal", b.subtotal},
              {"harga_beli", b.harga_beli},
              {"hpp", b.hpp},
              {"laba", b.laba},
              {"is_bonus", b.is_bonus},
              {"hpp_estimasi", b.hpp_estimasi}};
}

}  // namespace

// Maps a requested sort key to a fixed SQL expression, so the caller's text is not spliced into
// the statement. An unknown key falls back to the sale time for lines and to profit for groups.
// The direction is left for the caller to add.
std::string detail_sort_expr(std::string_view mode, std::string_view sort_by, bool fifo) {
  if (mode == "baris") {
    if (sort_by == "qty") return "pd.jumlah";
    if (sort_by == "laba") return fmt::format("(pd.subtotal - {})", sort_cost(fifo));
    if (sort_by == "produk") return "dp.nama_produk";
    if (sort_by == "subtotal") return "pd.subtotal";
    return "pj.created_at";
  }
  if (sort_by == "qty") return saturated_sum_sql(kBaseQty);
  // In ORDER BY a bare 1 means the first result column, which is the group's label, or the day
  // itself when grouping by day.
  if (sort_by == "label" || sort_by == "waktu" || sort_by == "produk") return "1";
  if (sort_by == "subtotal" || sort_by == "penjualan") return saturating_total_sql("pd.subtotal");
  // ORDER BY needs one expression per figure, so the totals form is used here instead of the sum
  // form that read_wide_sum reads from two columns.
  return fmt::format("({} - {})", saturating_total_sql("pd.subtotal"), saturating_total_sql(sort_cost(fifo)));
}

// Builds the statements without running them. The order text goes into the page statement as it
// stands, so callers must pass fixed expressions and not user input.
DetailStatements detail_statements(const LaporanFilter& f, std::string_view order, bool fifo,
                                   std::optional<ReportPaging> paging) {
  SqlCondition lines = build_line_filter(f);
  // The summary is filtered without a listing status, while the count and the page below use
  // list_status(f). The totals therefore need not cover the same lines as the list.
  SqlCondition live = combined(build_sale_filter(f, std::nullopt), lines);
  DetailStatements out;
  // Result columns: 0 is the base quantity, 1 and 2 the sales sum, 3 and 4 the cost sum, 5 the
  // number of estimated lines. sales_detail_report reads them by these positions.
  out.summary = {
      fmt::format("SELECT {}, {}, {},\n"
                  "      {}\n"
                  "      {} WHERE {}",
                  saturated_sum_sql(kBaseQty), saturating_sum_sql("pd.subtotal"),
                  saturating_sum_sql(line_cost_sql(fifo)), saturated_sum_sql("pd.hpp_estimasi"), kLineSource, live.sql),
      live.values};
  // Points are taken off a whole sale, not off a line, so they cannot be shared out once a line
  // filter picks some of its lines. They are summed from the headers alone, because the line join
  // would repeat them: 500 points on a sale of three lines would count as 1500.
  if (!has_line_filter(f)) {
    SqlCondition sale = build_sale_filter(f, std::nullopt);
    out.points = SqlStatement{
        fmt::format("SELECT {} FROM penjualan pj WHERE {}", saturating_sum_sql("pj.potongan_point"), sale.sql),
        sale.values};
  }
  SqlCondition listed = combined(build_sale_filter(f, list_status(f)), lines);
  out.count = {fmt::format("SELECT COUNT(*) {} WHERE {}", kLineSource, listed.sql), listed.values};
  out.page = {fmt::format(fmt::runtime(kLineColumns), kBaseQty, line_cost_sql(fifo), kLineSource) + listed.sql +
                  " ORDER BY " + std::string(order),
              listed.values};
  // Without paging the statement lists every matching line, which detail_lines_all relies on.
  if (paging) append_paging(out.page, *paging);
  return out;
}

// Every mode yields the same three leading columns (label, category, key), so the figures start at
// column 3 whichever mode is chosen. A mode that is neither kategori nor produk groups by day.
GroupedStatements grouped_lines_statements(const LaporanFilter& f, std::string_view mode, std::string_view order,
                                           bool fifo, std::int64_t limit, std::int64_t offset) {
  std::string_view columns;
  std::string_view key;
  if (mode == "kategori") {
    columns = "COALESCE(k.nama_kategori,'Tanpa kategori'), NULL, dp.id_kategori";
    // Grouping by id keeps two categories of the same name apart, while lines without a category
    // have a NULL key and fall into one group.
    key = "dp.id_kategori";
  } else if (mode == "produk") {
    columns = "dp.kode_produk || ' \u2014 ' || dp.nama_produk, k.nama_kategori, dp.id_produk";
    key = "dp.id_produk";
  } else {
    columns = "substr(pj.created_at,1,10), NULL, substr(pj.created_at,1,10)";
    key = "substr(pj.created_at,1,10)";
  }
  SqlCondition live = combined(build_sale_filter(f, std::nullopt), build_line_filter(f));
  GroupedStatements out;
  // The grouping sits in a subquery because COUNT(*) beside GROUP BY would give one count per
  // group instead of the number of groups.
  out.count = {fmt::format("SELECT COUNT(*) FROM (SELECT 1 {} WHERE {} GROUP BY {})", kLineSource, live.sql, key),
               live.values};
  out.rows = {
      fmt::format("SELECT {},\n"
                  "      {}, {}, {},\n"
                  "      {}\n"
                  "      {} WHERE {} GROUP BY {} ORDER BY {} LIMIT ? OFFSET ?",
                  columns, saturated_sum_sql(kBaseQty), saturating_sum_sql("pd.subtotal"),
                  saturating_sum_sql(line_cost_sql(fifo)),
                  saturated_sum_sql(fmt::format("CASE WHEN pd.is_bonus = 0 AND pd.harga_jual < {} THEN 1 ELSE 0 END",
                                                kUnitBuyingPriceSql)),
                  kLineSource, live.sql, key, order),
      live.values};
  // LIMIT and OFFSET are the last placeholders in the text, so their values must follow the
  // filter's, limit first.
  out.rows.values.emplace_back(limit);
  out.rows.values.emplace_back(offset);
  return out;
}

// Counts all groups, then reads the asked slice of them. The rights and the dates are not checked
// here; sales_detail_report and export_laporan do that before they call it.
Result<GroupedLines> query_grouped_lines(Db& db, const LaporanFilter& filter, std::string_view mode,
                                         std::string_view order, std::int64_t limit, std::int64_t offset) {
  GroupedStatements st = grouped_lines_statements(filter, mode, order, is_fifo_active(db), limit, offset);
  GroupedLines out;
  ORVEN_TRY(out.total, query_count(db, st.count.sql, st.count.values));
  ORVEN_CHECK(db_errors_as_failure([&]() -> Status {
    Query q = db.query_uncached(st.rows.sql);
    bind_values(q, st.rows.values);
    while (q.step()) {
      GrupLaba g;
      g.label = q.opt_text(0).value_or("");
      g.kategori = q.opt_text(1);
      g.qty_dasar = q.int64(3);
      WideInt penjualan = read_wide_sum(q, 4);
      WideInt hpp = read_wide_sum(q, 6);
      // Subtracted before saturating: if sales and cost both exceeded 64 bits, the clamped figures
      // would be equal and the profit would come out as 0. The margin and the loss flag use the
      // exact values too.
      WideInt laba = penjualan - hpp;
      g.penjualan = saturate(penjualan);
      g.hpp = saturate(hpp);
      g.laba = saturate(laba);
      g.margin = margin_percent(laba, penjualan);
      g.rugi = laba < 0;
      // Column 8 counts the non-bonus lines sold below the unit buying price, so one such line
      // marks the whole group.
      g.bawah_modal = q.int64(8) > 0;
      out.rows.push_back(std::move(g));
    }
    return ok();
  }));
  return out;
}

Result<LaporanPenjualanDetail> sales_detail_report(Db& db, std::int64_t actor_id, const LaporanFilter& filter,
                                                   std::string_view mode, std::string_view sort_by,
                                                   std::string_view sort_dir, std::int64_t page, std::int64_t limit) {
  ORVEN_CHECK(require_admin(db, actor_id));
  ORVEN_CHECK(validate_report_dates(filter));
  std::string_view dir = direction(sort_dir);
  ReportPaging paging = report_paging(page, limit);
  bool fifo = is_fifo_active(db);
  bool grouped = grouped_mode(mode);
  std::string order;
  if (grouped) {
    if (sort_by == "label" || sort_by == "produk") {
      // The product label begins with the code, so ordering by name needs the name column itself.
      // A missing category sorts as empty text, not under its displayed label.
      order = fmt::format("{} {}", mode == "produk" ? "dp.nama_produk" : "COALESCE(k.nama_kategori,'')", dir);
    } else {
      order = fmt::format("{} {}", detail_sort_expr(mode, sort_by, fifo), dir);
    }
  } else {
    // Lines of one sale share created_at, so the line id breaks ties and keeps their order the
    // same from page to page.
    order = fmt::format("{} {}, pd.id_penjualan_detail {}", detail_sort_expr("baris", sort_by, fifo), dir, dir);
  }
  // In grouped mode just the summary and points statements of this set are run; the count and the
  // rows come from query_grouped_lines.
  DetailStatements st = detail_statements(filter, order, fifo, paging);
  LaporanPenjualanDetail out;
  // The profits are worked out from the exact sums; only the answered figures saturate.
  WideInt penjualan = 0;
  WideInt hpp = 0;
  // Stays 0 when a line filter leaves out the points statement.
  WideInt potongan = 0;
  ORVEN_CHECK(db_errors_as_failure([&]() -> Status {
    Query q = db.query_uncached(st.summary.sql);
    bind_values(q, st.summary.values);
    // An aggregate without GROUP BY gives exactly one row even when no line matches, so one step
    // is enough.
    q.step();
    out.ringkasan.total_qty_dasar = q.int64(0);
    penjualan = read_wide_sum(q, 1);
    hpp = read_wide_sum(q, 3);
    out.hpp_estimasi_count = q.int64(5);
    return ok();
  }));
  if (st.points) {
    ORVEN_TRY(potongan, query_wide_sum(db, st.points->sql, st.points->values));
  }
  out.ringkasan.total_penjualan = saturate(penjualan);
  out.ringkasan.total_hpp = saturate(hpp);
  out.ringkasan.potongan_point = saturate(potongan);
  out.ringkasan.total_laba = saturate(penjualan - hpp);
  // With sales 100000, cost 70000 and points 5000, total_laba is 30000 and laba_kotor 25000.
  out.ringkasan.laba_kotor = saturate(penjualan - hpp - potongan);
  if (grouped) {
    ORVEN_TRY(GroupedLines groups, query_grouped_lines(db, filter, mode, order, paging.limit, paging.offset));
    out.grup = std::move(groups.rows);
    out.total = groups.total;
    return out;
  }
  ORVEN_TRY(out.total, query_count(db, st.count.sql, st.count.values));
  ORVEN_CHECK(db_errors_as_failure([&]() -> Status {
    Query q = db.query_uncached(st.page.sql);
    bind_values(q, st.page.values);
    while (q.step()) out.baris.push_back(read_line(q));
    return ok();
  }));
  return out;
}

// Reads all matching lines into memory, oldest first, for the export. It checks neither rights nor
// dates, so the caller must have done so.
Result<std::vector<BarisPenjualanDetail>> detail_lines_all(Db& db, const LaporanFilter& filter) {
  DetailStatements st =
      detail_statements(filter, "pj.created_at ASC, pd.id_penjualan_detail ASC", is_fifo_active(db), std::nullopt);
  return db_errors_as_failure([&]() -> Result<std::vector<BarisPenjualanDetail>> {
    Query q = db.query_uncached(st.page.sql);
    bind_values(q, st.page.values);
    std::vector<BarisPenjualanDetail> rows;
    while (q.step()) rows.push_back(read_line(q));
    return rows;
  });
}

Json to_json(const GrupLaba& g) {
  return Json{{"label", g.label},
              {"kategori", json_or_null(g.kategori)},
              {"qty_dasar", g.qty_dasar},
              {"penjualan", g.penjualan},
              {"hpp", g.hpp},
              {"laba", g.laba},
              {"margin", g.margin},
              {"rugi", g.rugi},
              {"bawah_modal", g.bawah_modal}};
}

// Both arrays are present in the answer; the one that the chosen mode does not fill is empty.
Json to_json(const LaporanPenjualanDetail& r) {
  Json baris = Json::array();
  for (const BarisPenjualanDetail& b : r.baris) baris.push_back(to_json(b));
  Json grup = Json::array();
  for (const GrupLaba& g : r.grup) grup.push_back(to_json(g));
  return Json{{"ringkasan", to_json(r.ringkasan)},
              {"baris", std::move(baris)},
              {"grup", std::move(grup)},
              {"total", r.total},
              {"hpp_estimasi_count", r.hpp_estimasi_count}};
}

}  // namespace orven::db
