// Payments of bills, in instalments, and their cancellation: a payment is
// never deleted, a wrong one turns 'batal' and the bill grows back.

#include <fmt/format.h>

#include "db/audit_log.h"
#include "db/codec/unicode_text.h"
#include "db/kredit.h"
#include "db/store/money.h"
#include "db/stored_rules.h"
#include "db/text_rules.h"
#include "db/user.h"

namespace orven::db {
namespace {

constexpr std::size_t kKreditPaymentsCatatanMaxChars = 200;
constexpr std::size_t kKreditReasonMaxChars = 200;
// A payment's amount, as pay_bill checks it and every stored payment holds.
constexpr StoredBound kPaymentJumlah{"pembayaran_kredit", "jumlah", 1, kMaxRupiah};
// A payment settles a receivable or a payable, as pay_bill takes it.
const StoredDomain kPaymentJenis{"pembayaran_kredit", "jenis", StoredForm::Set, {kJenisPiutang, kJenisHutang}};

// The note as a payment keeps it: white space runs made one, none when blank.
Result<std::optional<std::string>> payment_note(std::string_view text, std::string_view label) {
  std::string cleaned = collapse_white_space(text);
  ORVEN_CHECK(check_free_text(cleaned, label));
  if (char_count(cleaned) > kKreditPaymentsCatatanMaxChars)
    return fail(fmt::format("{} maksimal {} karakter", label, kKreditPaymentsCatatanMaxChars));
  if (cleaned.empty()) return std::optional<std::string>();
  return std::optional<std::string>(std::move(cleaned));
}

constexpr std::string_view kInsertPayment =
    "INSERT INTO pembayaran_kredit (jenis, id_ref, jumlah, tanggal, catatan, id_user, status, created_at, "
    "updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, 'aktif', datetime('now','localtime'), datetime('now','localtime'))";
constexpr std::string_view kSelectPayment = "SELECT status, jenis, id_ref FROM pembayaran_kredit WHERE id = ?1";
constexpr std::string_view kCancelPayment =
    "UPDATE pembayaran_kredit SET status = 'batal', batal_reason = ?2, batal_at = datetime('now','localtime'), "
    "batal_by = ?3, updated_at = datetime('now','localtime') WHERE id = ?1";

}  // namespace

Result<std::int64_t> pay_bill(Db& db, std::int64_t actor_id, std::string_view jenis, std::string_view id_ref,
                              std::int64_t jumlah, const std::optional<std::string>& tanggal,
                              const std::optional<std::string>& catatan) {
  ORVEN_CHECK(require_admin(db, actor_id));
  if (!kPaymentJenis.holds(jenis)) return fail("Jenis tidak dikenal");
  if (kPaymentJumlah.below(jumlah)) return fail("Jumlah pembayaran harus lebih dari 0");
  if (kPaymentJumlah.above(jumlah)) return fail("Jumlah pembayaran tidak valid");
  std::string date = today_ymd();
  if (tanggal && !trim_white_space(*tanggal).empty()) {
    ORVEN_TRY(date, parse_date_ymd(trim_white_space(*tanggal), "Tanggal"));
  }
  std::optional<std::string> note;
  if (catatan) {
    ORVEN_TRY(note, payment_note(*catatan, "Catatan"));
  }
  return db_errors_as_failure([&]() -> Result<std::int64_t> {
    // The remainder read below cannot change before the insert: a second
    // payment of the same bill waits and then sees this one.
    Transaction txn(db, Transaction::Mode::Immediate);
    ORVEN_TRY(TagihanRow bill, load_bill(db, jenis, id_ref));
    if (bill.sisa <= 0) return fail("Tagihan ini sudah lunas");
    if (jumlah > bill.sisa) return fail(fmt::format("Jumlah melebihi sisa tagihan (Rp {})", bill.sisa));
    db.query(kInsertPayment).bind_all(jenis, id_ref, jumlah, date, note, actor_id).run();
    std::int64_t id = db.last_insert_id();
    write_audit_log(db, actor_id, "kredit.bayar", "pembayaran_kredit", id,
                    Json{{"jenis", jenis}, {"ref", id_ref}, {"jumlah", jumlah}});
    txn.commit();
    return id;
  });
}

Status cancel_bill_payment(Db& db, std::int64_t actor_id, std::int64_t id, std::string_view alasan) {
  ORVEN_CHECK(require_admin(db, actor_id));
  ORVEN_TRY(std::string reason, require_text(alasan, "Alasan pembatalan", kKreditReasonMaxChars));
  return db_errors_as_failure([&]() -> Status {
    Transaction txn(db, Transaction::Mode::Immediate);
    std::string status, jenis, id_ref;
    {
      auto q = db.query(kSelectPayment);
      q.bind_all(id);
      if (!q.step()) return fail("Pembayaran tidak ditemukan");
      status = q.text(0);
      jenis = q.text(1);
      id_ref = q.text(2);
    }
    if (status == "batal") return fail("Pembayaran ini sudah dibatalkan");
    db.query(kCancelPayment).bind_all(id, reason, actor_id).run();
    write_audit_log(db, actor_id, "kredit.batal", "pembayaran_kredit", id,
                    Json{{"jenis", jenis}, {"ref", id_ref}, {"alasan", reason}});
    txn.commit();
    return ok();
  });
}

void add_kredit_stored_rules(StoredRules& rules) {
  rules.bounds.push_back(kPaymentJumlah);
  // A payment names its bill's document, as pay_bill finds it, and keeps
  // naming it: a document with an active payment is neither voided nor edited.
  rules.links.push_back({"pembayaran_kredit",
                         "id_ref",
                         StoredLinkKind::Exists,
                         "penjualan",
                         "id_penjualan",
                         "",
                         "",
                         fmt::format("c.jenis = '{}'", kJenisPiutang),
                         {{"pembayaran_kredit", "jenis"}}});
  rules.links.push_back({"pembayaran_kredit",
                         "id_ref",
                         StoredLinkKind::Exists,
                         "pembelian",
                         "id_pembelian",
                         fmt::format(fmt::runtime(kHutangOfRefSql), fmt::arg("ref", "c.id_ref")),
                         "",
                         fmt::format("c.jenis = '{}'", kJenisHutang),
                         {{"pembayaran_kredit", "jenis"}}});
  // Each active payment was within what its bill had left, so together they
  // stay within what the bill asked before its payments; a document that is
  // no bill (any more) has none active.
  rules.withins.push_back(
      {"pembayaran_kredit",
       "jumlah",
       "",
       "c.status = 'aktif'",
       "c.jenis, c.id_ref",
       "c.jumlah",
       fmt::format("CASE c.jenis WHEN '{}' THEN (SELECT {} - {} FROM {{s}}.penjualan p WHERE p.id_penjualan = c.id_ref "
                   "AND {}) WHEN '{}' THEN (SELECT {} - {} FROM {{s}}.pembelian p WHERE {} AND {}) END",
                   kJenisPiutang, kPiutangTagihanSql, kPiutangUangMukaSql, kPiutangOpenSql, kJenisHutang,
                   kHutangTagihanSql, kHutangUangMukaSql,
                   fmt::format(fmt::runtime(kHutangOfRefSql), fmt::arg("ref", "c.id_ref")), kHutangOpenSql),
       {{"pembayaran_kredit", "status"},
        {"pembayaran_kredit", "jenis"},
        {"pembayaran_kredit", "id_ref"},
        {"penjualan", "id_penjualan"},
        {"penjualan", "total_harga"},
        {"penjualan", "bayar"},
        {"penjualan", "kredit"},
        {"penjualan", "status"},
        {"pembelian", "id_pembelian"},
        {"pembelian", "total_harga"},
        {"pembelian", "diskon"},
        {"pembelian", "bayar"},
        {"pembelian", "status"}}});
  // Who recorded or cancelled a payment: the account may be gone since.
  rules.links.push_back({"pembayaran_kredit", "id_user", StoredLinkKind::Outlived});
  rules.links.push_back({"pembayaran_kredit", "batal_by", StoredLinkKind::Outlived});
  rules.texts.push_back({"pembayaran_kredit", "catatan", [](std::string_view text, std::string_view label) {
                           return stored_status(payment_note(text, label));
                         }});
  rules.texts.push_back({"pembayaran_kredit", "batal_reason", [](std::string_view text, std::string_view label) {
                           return stored_status(require_text(text, label, kKreditReasonMaxChars));
                         }});
  rules.declare("pembayaran_kredit", StoredForm::Key, {"id"});
  rules.domains.push_back(kPaymentJenis);
  rules.declare("pembayaran_kredit", StoredForm::Set, {"status"}, {"aktif", "batal"});
  rules.declare("pembayaran_kredit", StoredForm::Date, {"tanggal"});
  rules.declare("pembayaran_kredit", StoredForm::Time, {"batal_at", "created_at", "updated_at"});
}

}  // namespace orven::db
