// Bills computed from their documents on every read: credit sales (piutang)
// and purchases paid short (hutang), less their active payments and, for a
// sale, its completed returns. The payments and returns are summed once per
// reference (grouped), never by a sub-query per bill.

#include <fmt/format.h>

#include <algorithm>

#include "db/codec/unicode_text.h"
#include "db/kredit.h"
#include "db/store/money.h"
#include "db/user.h"

namespace orven::db {
namespace {

// Computes credit bills from sales and purchases at read time, with no stored balance. bill_set
// writes the common table expressions that give both kinds the same columns as "t"; bill_columns
// selects from it and read_bill turns a row into a TagihanRow. The list, the single bill and the
// payment detail all build on these three, so a remainder is worked out the same way in each. The
// two admin reads check the actor and the kind before building any SQL.
constexpr const char* kBillNotFound = "Tagihan tidak ditemukan (mungkin sudah di-void atau bukan kredit)";
constexpr std::int64_t kMaxBillPage = 200;

// The bill set "t" of one kind. With one_ref the documents and payments are
// narrowed to the reference ?1 (text equality: "012" is not purchase 12).
std::string bill_set(std::string_view jenis, bool one_ref) {
  if (jenis == kJenisPiutang) {
    // Payments and returns are grouped to one row per reference before the joins, so they can't
    // multiply a sale; a sale without either gets 0 through COALESCE. The sale's own document
    // filter doesn't look at the remainder, so a settled sale stays in the set. no_faktur is NULL
    // here just to keep the columns equal to the purchase set.
    return fmt::format(
        "WITH bayar AS (SELECT id_ref, {3} AS dibayar FROM pembayaran_kredit "
        "WHERE jenis = 'piutang' AND status = 'aktif'{0} GROUP BY id_ref), "
        "retur AS (SELECT id_penjualan, {4} AS retur FROM retur_penjualan "
        "WHERE status = 'selesai'{1} GROUP BY id_penjualan), "
        "t AS (SELECT p.id_penjualan AS id_ref, COALESCE(p.created_at, '') AS tanggal, "
        "CASE WHEN m.id_member IS NULL THEN 'Umum' ELSE COALESCE(m.nama, '') END AS pihak, m.telepon AS telepon, "
        "{5} AS tagihan, {6} AS uang_muka, COALESCE(b.dibayar, 0) AS dibayar, "
        "COALESCE(r.retur, 0) AS retur, p.jatuh_tempo AS jatuh_tempo, NULL AS no_faktur "
        "FROM penjualan p LEFT JOIN member m ON m.id_member = p.id_member "
        "LEFT JOIN bayar b ON b.id_ref = p.id_penjualan LEFT JOIN retur r ON r.id_penjualan = p.id_penjualan "
        "WHERE {7}{2}) ",
        one_ref ? " AND id_ref = ?1" : "", one_ref ? " AND id_penjualan = ?1" : "",
        one_ref ? " AND p.id_penjualan = ?1" : "", saturated_sum_sql("jumlah"), saturated_sum_sql("total_refund"),
        kPiutangTagihanSql, kPiutangUangMukaSql, kPiutangOpenSql);
  }
  // A purchase counts as a bill only if something was left unpaid at posting. A total of 500000
  // with a discount of 20000 and 480000 paid leaves 0 and is left out; with 400000 paid, 80000
  // remains and it is a bill. Later payments don't enter this test, so a purchase paid off in
  // instalments stays in the set as settled.
  return fmt::format(
      "WITH bayar AS (SELECT id_ref, {2} AS dibayar FROM pembayaran_kredit "
      "WHERE jenis = 'hutang' AND status = 'aktif'{0} GROUP BY id_ref), "
      "t AS (SELECT CAST(p.id_pembelian AS TEXT) AS id_ref, COALESCE(p.created_at, '') AS tanggal, "
      "CASE WHEN s.id_supplier IS NULL THEN '-' ELSE COALESCE(s.nama, '') END AS pihak, s.telepon AS telepon, "
      "{3} AS tagihan, {4} AS uang_muka, COALESCE(b.dibayar, 0) AS dibayar, 0 AS retur, "
      "p.jatuh_tempo AS jatuh_tempo, p.no_faktur AS no_faktur "
      "FROM pembelian p LEFT JOIN supplier s ON s.id_supplier = p.id_supplier "
      "LEFT JOIN bayar b ON b.id_ref = CAST(p.id_pembelian AS TEXT) "
      "WHERE {5} AND {3} - {4} > 0{1}) ",
      one_ref ? " AND id_ref = ?1" : "",
      one_ref ? fmt::format(" AND {}", fmt::format(fmt::runtime(kHutangOfRefSql), fmt::arg("ref", "?1"))) : "",
      saturated_sum_sql("jumlah"), kHutangTagihanSql, kHutangUangMukaSql, kHutangOpenSql);
}

// The remainder, never below 0, as filters, sums and records read it.
constexpr std::string_view kSisa = "MAX(0, t.tagihan - t.uang_muka - t.dibayar - t.retur)";
// Due before today (?1): text order, as the dates are stored.
constexpr std::string_view kOverdue = "(t.jatuh_tempo IS NOT NULL AND t.jatuh_tempo != '' AND t.jatuh_tempo < ?1)";

// The column order is what read_bill reads by position. A bill of 100000 with 20000 down, 30000
// paid and 10000 returned has 40000 left; if the returns were 60000, the sum would be -10000 and
// is shown as 0.
std::string bill_columns() {
  return fmt::format(
      "SELECT t.id_ref, t.tanggal, t.pihak, t.telepon, t.tagihan, t.uang_muka, t.dibayar, t.retur, "
      "CAST({} AS INTEGER), t.jatuh_tempo FROM t",
      kSisa);
}

// The caller passes today in, so all rows of one page are judged against the same date even if
// midnight passes during the read.
TagihanRow read_bill(const Query& q, const std::string& today) {
  TagihanRow r{q.text(0),  q.text(1),  q.text(2),  q.opt_text(3), q.int64(4), q.int64(5),
               q.int64(6), q.int64(7), q.int64(8), q.opt_text(9), false};
  // A bill due today is not late; only an open bill can be.
  r.terlambat = r.sisa > 0 && r.jatuh_tempo && !r.jatuh_tempo->empty() && *r.jatuh_tempo < today;
  return r;
}

// bill_set treats any kind other than piutang as hutang, so an unknown kind has to be refused
// before it gets there.
Status check_jenis(std::string_view jenis) {
  if (jenis != kJenisPiutang && jenis != kJenisHutang) return fail("Jenis tidak dikenal");
  return ok();
}

Result<TagihanRow> load_bill_with_today(Db& db, std::string_view jenis, std::string_view id_ref,
                                        const std::string& today) {
  auto q = db.query(bill_set(jenis, true) + bill_columns());
  q.bind_all(id_ref);
  // Also reached for a purchase paid in full at posting, which bill_set leaves out.
  if (!q.step()) return fail(kBillNotFound);
  return read_bill(q, today);
}

}  // namespace

Result<TagihanRow> load_bill(Db& db, std::string_view jenis, std::string_view id_ref) {
  return db_errors_as_failure([&] { return load_bill_with_today(db, jenis, id_ref, today_ymd()); });
}

// Runs three statements over the same bill set: the count under the filter, the head figures over
// all open bills, and the rows of the page.
Result<TagihanPage> list_bills(Db& db, std::int64_t actor_id, const TagihanRequest& request) {
  ORVEN_CHECK(require_admin(db, actor_id));
  ORVEN_CHECK(check_jenis(request.jenis));
  return db_errors_as_failure([&]() -> Result<TagihanPage> {
    std::int64_t limit = std::clamp<std::int64_t>(request.limit, 1, kMaxBillPage);
    std::string today = today_ymd();
    std::string set = bill_set(request.jenis, false);

    std::string filter;
    // An absent or unrecognised status falls to the second branch and lists open bills; only
    // "semua" leaves the filter empty.
    if (request.status == "lunas") {
      filter = fmt::format(" WHERE {} = 0", kSisa);
    } else if (request.status != "semua") {
      filter = fmt::format(" WHERE {} > 0", kSisa);
    }
    std::string_view search = trim_white_space(request.search);
    std::string pattern = fmt::format("%{}%", search);
    if (!search.empty()) {
      filter += filter.empty() ? " WHERE " : " AND ";
      filter += request.jenis == kJenisPiutang ? "(t.id_ref LIKE ?1 OR t.pihak LIKE ?1)"
                                               : "(t.pihak LIKE ?1 OR t.no_faktur LIKE ?1)";
    }
    // ?1 exists in the text only when there is a search, so binding must follow the same condition
    // as the filter above.
    auto bind_search = [&](Query& q) {
      if (!search.empty()) q.bind(1, pattern);
    };

    TagihanPage page;
    {
      auto q = db.query(fmt::format("{}SELECT COUNT(*) FROM t{}", set, filter));
      bind_search(q);
      page.total = q.single_int64();
    }
    {
      // The figures of the screen's head: every open bill, whatever the filter.
      // Open bills may together pass 64 bits: the total saturates.
      auto q = db.query(fmt::format("{}SELECT {}, COUNT(CASE WHEN {} THEN 1 END) FROM t WHERE {} > 0", set,
                                    saturating_sum_sql(fmt::format("CAST({} AS INTEGER)", kSisa)), kOverdue, kSisa));
      // Here ?1 is today's date, not the search pattern, which is why this statement takes no
      // filter. The saturating sum fills the first two columns, so the overdue count is read from
      // the third.
      q.bind_all(today);
      q.step();
      page.total_sisa = read_saturating_sum(q, 0);
      page.jumlah_terlambat = q.int64(2);
    }
    std::int64_t offset = 0;
    // Pages below 1 count as the first; page 3 with a limit of 20 skips 40 rows. If the product
    // overflows, the page comes back without rows but with its totals already filled.
    if (__builtin_mul_overflow(std::max<std::int64_t>(request.page, 1) - 1, limit, &offset)) return page;
    // The limit and offset are written into the text, so each page is a different statement. Bills
    // without a due date sort last, because the first sort key is 0 for dated bills and 1 for the
    // others.
    auto q = db.query_uncached(
        fmt::format("{}{}{} ORDER BY (t.jatuh_tempo IS NULL OR t.jatuh_tempo = ''), t.jatuh_tempo ASC, t.tanggal DESC "
                    "LIMIT {} OFFSET {}",
                    set, bill_columns(), filter, limit, offset));
    bind_search(q);
    while (q.step()) page.data.push_back(read_bill(q, today));
    return page;
  });
}

Result<TagihanDetail> list_bill_payments(Db& db, std::int64_t actor_id, std::string_view jenis,
                                         std::string_view id_ref) {
  ORVEN_CHECK(require_admin(db, actor_id));
  ORVEN_CHECK(check_jenis(jenis));
  return db_errors_as_failure([&]() -> Result<TagihanDetail> {
    TagihanDetail detail;
    // Loading the header first means an unknown reference fails before any payments are read.
    ORVEN_TRY(detail.header, load_bill_with_today(db, jenis, id_ref, today_ymd()));
    // Cancelled payments are listed too, with their reason, although the header's paid amount sums
    // only active ones; the rows may therefore add up to more than dibayar. The LEFT JOIN keeps a
    // payment whose user no longer exists.
    auto q = db.query(
        "SELECT k.id, k.jumlah, k.tanggal, k.catatan, u.name, k.status, k.batal_reason FROM pembayaran_kredit k "
        "LEFT JOIN users u ON u.id = k.id_user WHERE k.jenis = ?1 AND k.id_ref = ?2 "
        "ORDER BY k.tanggal DESC, k.id DESC");
    q.bind_all(jenis, id_ref);
    while (q.step()) {
      detail.cicilan.push_back(
          {q.int64(0), q.int64(1), q.text(2), q.opt_text(3), q.opt_text(4), q.text(5), q.opt_text(6)});
    }
    return detail;
  });
}

Json to_json(const TagihanRow& r) {
  return Json{{"id_ref", r.id_ref},      {"tanggal", r.tanggal},
              {"pihak", r.pihak},        {"telepon", json_or_null(r.telepon)},
              {"tagihan", r.tagihan},    {"uang_muka", r.uang_muka},
              {"dibayar", r.dibayar},    {"retur", r.retur},
              {"sisa", r.sisa},          {"jatuh_tempo", json_or_null(r.jatuh_tempo)},
              {"terlambat", r.terlambat}};
}

Json to_json(const TagihanPage& r) {
  Json data = Json::array();
  for (const auto& row : r.data) data.push_back(to_json(row));
  return Json{{"data", std::move(data)},
              {"total", r.total},
              {"total_sisa", r.total_sisa},
              {"jumlah_terlambat", r.jumlah_terlambat}};
}

// The header uses the row's own conversion, so a bill has the same keys here as in the list.
Json to_json(const TagihanDetail& r) {
  Json cicilan = Json::array();
  for (const auto& c : r.cicilan) {
    cicilan.push_back(Json{{"id", c.id},
                           {"jumlah", c.jumlah},
                           {"tanggal", c.tanggal},
                           {"catatan", json_or_null(c.catatan)},
                           {"nama_user", json_or_null(c.nama_user)},
                           {"status", c.status},
                           {"batal_reason", json_or_null(c.batal_reason)}});
  }
  return Json{{"header", to_json(r.header)}, {"cicilan", std::move(cicilan)}};
}

}  // namespace orven::db
