// Operating expenses: booked, edited while active, voided with a reason, never
// deleted; listed per period and suggested by category.

#include <fmt/format.h>

#include <algorithm>

#include "db/audit_log.h"
#include "db/codec/unicode_text.h"
#include "db/laporan.h"
#include "db/pengeluaran.h"
#include "db/store/money.h"
#include "db/text_rules.h"
#include "db/user.h"

namespace orven::db {
namespace {

// Turns expense requests into rows of pengeluaran and reads them back as pages, full lists and
// category suggestions. The three writers check the actor's role, then take an immediate
// transaction in which the change and its audit row are written before the commit. Editing and
// voiding first read the status inside that transaction, and only an 'aktif' expense passes. Both
// listings check their dates and share expense_statements, so a page and a full list select and
// order rows alike; read_row then picks up the columns by position.
constexpr std::string_view kSelectStatus = "SELECT status FROM pengeluaran WHERE id_pengeluaran = ?1";

// ?6 is used twice, so a new row starts with created_at equal to updated_at.
constexpr std::string_view kInsertExpense =
    "INSERT INTO pengeluaran (deskripsi, nominal, tanggal, kategori, id_user, status, created_at, updated_at) "
    "VALUES (?1, ?2, ?3, ?4, ?5, 'aktif', ?6, ?6)";

// The id is ?5 and the time ?6, so bind_all must pass the id before the time although updated_at
// comes first in the text.
constexpr std::string_view kUpdateExpense =
    "UPDATE pengeluaran SET deskripsi = ?1, nominal = ?2, tanggal = ?3, kategori = ?4, updated_at = ?6 "
    "WHERE id_pengeluaran = ?5";

// ?4 fills both voided_at and updated_at. The description, amount, date and category stay as they
// were, so a voided expense can still be listed in full.
constexpr std::string_view kVoidExpense =
    "UPDATE pengeluaran SET status = 'void', void_reason = ?1, voided_at = ?4, voided_by = ?2, updated_at = ?4 "
    "WHERE id_pengeluaran = ?3";

// Blank and NULL categories drop out here. Spellings that differ only in case may still come back
// as separate rows; list_expense_categories folds them.
constexpr std::string_view kStoredCategories =
    "SELECT DISTINCT kategori FROM pengeluaran WHERE TRIM(kategori) != '' ORDER BY kategori";

// The column order is a contract with read_row, which reads by index. The LEFT JOIN keeps an
// expense whose user row is gone, with a null name. The text ends in WHERE so that a condition can
// be appended directly.
constexpr std::string_view kListColumns =
    "SELECT p.id_pengeluaran, p.tanggal, p.kategori, p.deskripsi, p.nominal, u.name, p.status, p.void_reason\n"
    "      FROM pengeluaran p LEFT JOIN users u ON u.id = p.id_user\n"
    "      WHERE ";

constexpr const char* kDefaultCategories[] = {
    "Gaji", "Sewa", "Listrik / Air / Internet", "Transportasi", "Perlengkapan", "Pajak & Retribusi", "Lain-lain",
};

// Create and update both record the validated new values; the description is not part of the
// detail.
Json audit_detail(const ValidBiaya& v) {
  return Json{{"tanggal", v.tanggal}, {"kategori", v.kategori}, {"jumlah", v.jumlah}};
}

// Only the user name and the void reason stay nullable in the row; a null date becomes an empty
// string.
BiayaRow read_row(const Query& q) {
  return BiayaRow{q.int64(0),   q.opt_text(1).value_or(""), q.text(2), q.text(3), q.int64(4), q.opt_text(5), q.text(6),
                  q.opt_text(7)};
}

Json to_json(const BiayaRow& r) {
  return Json{{"id_pengeluaran", r.id_pengeluaran},
              {"tanggal", r.tanggal},
              {"kategori", r.kategori},
              {"keterangan", r.keterangan},
              {"jumlah", r.jumlah},
              {"nama_user", json_or_null(r.nama_user)},
              {"status", r.status},
              {"void_reason", json_or_null(r.void_reason)}};
}

}  // namespace

// The parsed day serves only as a check: what is stored is the trimmed text, the same form the
// list filter compares against. The first failing field decides the message.
Result<ValidBiaya> validate_expense_input(const BiayaInput& input) {
  auto day = parse_report_date(input.tanggal);
  if (!day) return fail(fmt::format("{} tidak valid", "Tanggal"));
  ValidBiaya v;
  v.tanggal = std::string(trim_white_space(input.tanggal));
  ORVEN_TRY(v.kategori, require_name(input.kategori, "Kategori", kBiayaKategoriMaxChars));
  ORVEN_TRY(v.keterangan, require_text(input.keterangan, "Keterangan", kBiayaTextMaxChars));
  if (kBiayaNominal.below(input.jumlah)) return fail("Jumlah harus lebih dari 0");
  if (kBiayaNominal.above(input.jumlah)) return fail("Jumlah terlalu besar");
  v.jumlah = input.jumlah;
  return v;
}

// A missing row is a failure, but a null status comes back as an empty string, which the callers
// refuse because it is not 'aktif'.
Result<std::string> get_expense_status(Db& db, std::int64_t id) {
  return db_errors_as_failure([&]() -> Result<std::string> {
    Query q = db.query(kSelectStatus);
    q.bind_all(id);
    if (!q.step()) return fail("Biaya tidak ditemukan");
    return q.opt_text(0).value_or("");
  });
}

Result<std::int64_t> create_expense(Db& db, std::int64_t actor_id, const BiayaInput& input) {
  ORVEN_CHECK(require_admin(db, actor_id));
  // Validated before the transaction starts, so bad input never takes the write lock.
  ORVEN_TRY(ValidBiaya v, validate_expense_input(input));
  return db_errors_as_failure([&]() -> Result<std::int64_t> {
    // The expense and its audit row land together or not at all.
    Transaction txn(db, Transaction::Mode::Immediate);
    db.query(kInsertExpense).bind_all(v.keterangan, v.jumlah, v.tanggal, v.kategori, actor_id, local_now_text()).run();
    // Must be read before the audit log is written, since that adds a row of its own on this
    // connection.
    std::int64_t id = db.last_insert_id();
    write_audit_log(db, actor_id, "biaya.create", "pengeluaran", id, audit_detail(v));
    txn.commit();
    return id;
  });
}

Status update_expense(Db& db, std::int64_t actor_id, std::int64_t id, const BiayaInput& input) {
  ORVEN_CHECK(require_admin(db, actor_id));
  return db_errors_as_failure([&]() -> Status {
    // The status read holds the write lock until the change commits, so a
    // void on another connection cannot slip in and be edited back.
    Transaction txn(db, Transaction::Mode::Immediate);
    ORVEN_TRY(std::string status, get_expense_status(db, id));
    if (status != "aktif") return fail("Biaya yang sudah di-void tidak dapat diedit");
    // Checked after the status, so a missing or voided expense is reported as such even when the
    // new values are also invalid.
    ORVEN_TRY(ValidBiaya v, validate_expense_input(input));
    db.query(kUpdateExpense).bind_all(v.keterangan, v.jumlah, v.tanggal, v.kategori, id, local_now_text()).run();
    write_audit_log(db, actor_id, "biaya.update", "pengeluaran", id, audit_detail(v));
    txn.commit();
    return ok();
  });
}

Status void_expense(Db& db, std::int64_t actor_id, std::int64_t id, std::string_view alasan) {
  ORVEN_CHECK(require_admin(db, actor_id));
  ORVEN_TRY(std::string reason, require_text(alasan, "Alasan void", kBiayaTextMaxChars));
  return db_errors_as_failure([&]() -> Status {
    // Read and change under one write lock: of two voids, the second sees the first.
    Transaction txn(db, Transaction::Mode::Immediate);
    ORVEN_TRY(std::string status, get_expense_status(db, id));
    // Without this stop a second void would overwrite the first one's reason, time and user.
    if (status != "aktif") return fail("Biaya sudah di-void");
    db.query(kVoidExpense).bind_all(reason, actor_id, id, local_now_text()).run();
    write_audit_log(db, actor_id, "biaya.void", "pengeluaran", id, Json{{"alasan", reason}});
    txn.commit();
    return ok();
  });
}

// Builds count, sum and list from one condition. The placeholders are unnumbered, so each value
// must be appended in the order its condition joins the text.
BiayaStatements expense_statements(const BiayaFilter& f, std::optional<ReportPaging> paging) {
  SqlCondition c{"p.tanggal >= ? AND p.tanggal <= ?",
                 {std::string(trim_white_space(f.date_start)), std::string(trim_white_space(f.date_end))}};
  // 'void' and 'semua' are the two special choices; a missing or unknown status falls to active
  // expenses only.
  if (f.status == "void") {
    c.sql += " AND p.status = 'void'";
  } else if (f.status != "semua") {
    c.sql += " AND p.status = 'aktif'";
  }
  if (f.kategori && !trim_white_space(*f.kategori).empty()) {
    c.sql += " AND p.kategori = ?";
    c.values.emplace_back(std::string(trim_white_space(*f.kategori)));
  }
  // The sum always adds the 'aktif' condition, so voided amounts never count: with 'semua', an
  // active 500 and a voided 300 list two rows but total 500. The id breaks ties within a day,
  // which keeps the page order steady.
  BiayaStatements out{
      {"SELECT COUNT(*) FROM pengeluaran p WHERE " + c.sql, c.values},
      {fmt::format("SELECT {} FROM pengeluaran p WHERE {} AND p.status = 'aktif'", saturating_sum_sql("p.nominal"),
                   c.sql),
       c.values},
      {fmt::format("{}{} ORDER BY p.tanggal DESC, p.id_pengeluaran DESC", kListColumns, c.sql), c.values}};
  // Only the list is paged, so count and sum cover the whole filter: with 45 matches and 20 on the
  // page, the total is still 45.
  if (paging) append_paging(out.list, *paging);
  return out;
}

Result<BiayaPage> list_expenses(Db& db, std::int64_t actor_id, const BiayaFilter& filter, std::int64_t page,
                                std::int64_t limit) {
  ORVEN_CHECK(require_admin(db, actor_id));
  if (!parse_report_date(filter.date_start)) return fail(fmt::format("{} tidak valid", "Tanggal awal"));
  if (!parse_report_date(filter.date_end)) return fail(fmt::format("{} tidak valid", "Tanggal akhir"));
  BiayaStatements st = expense_statements(filter, report_paging(page, limit));
  BiayaPage out;
  ORVEN_TRY(out.total, query_count(db, st.count.sql, st.count.values));
  ORVEN_TRY(WideInt total_nominal, query_wide_sum(db, st.sum.sql, st.sum.values));
  // The sum is carried in a wider integer and clamped only here, so a huge total ends at the limit
  // instead of wrapping.
  out.total_nominal = saturate(total_nominal);
  ORVEN_CHECK(db_errors_as_failure([&]() -> Status {
    Query q = db.query_uncached(st.list.sql);
    bind_values(q, st.list.values);
    while (q.step()) out.data.push_back(read_row(q));
    return ok();
  }));
  return out;
}

Result<std::vector<BiayaRow>> list_expenses_all(Db& db, const BiayaFilter& filter) {
  if (!parse_report_date(filter.date_start)) return fail(fmt::format("{} tidak valid", "Tanggal awal"));
  if (!parse_report_date(filter.date_end)) return fail(fmt::format("{} tidak valid", "Tanggal akhir"));
  return db_errors_as_failure([&]() -> Result<std::vector<BiayaRow>> {
    BiayaStatements st = expense_statements(filter, std::nullopt);
    Query q = db.query_uncached(st.list.sql);
    bind_values(q, st.list.values);
    std::vector<BiayaRow> rows;
    while (q.step()) rows.push_back(read_row(q));
    return rows;
  });
}

Result<std::vector<std::string>> list_expense_categories(Db& db, std::int64_t actor_id) {
  ORVEN_CHECK(require_admin(db, actor_id));
  return db_errors_as_failure([&]() -> Result<std::vector<std::string>> {
    std::vector<std::string> out(std::begin(kDefaultCategories), std::end(kDefaultCategories));
    Query q = db.query(kStoredCategories);
    while (q.step()) {
      // Compared with the defaults and with what was already added: a stored "gaji" is dropped in
      // favour of "Gaji", and of two new spellings the first one read stays.
      std::string stored = q.text(0);
      bool known = std::any_of(out.begin(), out.end(),
                               [&](const std::string& have) { return equals_ignoring_ascii_case(have, stored); });
      if (!known) out.push_back(std::move(stored));
    }
    return out;
  });
}

Json to_json(const BiayaPage& p) {
  Json data = Json::array();
  for (const BiayaRow& r : p.data) data.push_back(to_json(r));
  return Json{{"data", std::move(data)}, {"total", p.total}, {"total_nominal", p.total_nominal}};
}

}  // namespace orven::db
