#pragma once
// Credit: receivables (credit sales) and payables (purchases paid short) as
// bills computed from their documents, payments and returns on every read;
// payments and their cancellation; the guard that keeps a document with active
// payments from being edited or voided; and the two date rules every due date
// and payment date goes through.

#include <fmt/format.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/command.h"
#include "base/json.h"
#include "base/result.h"
#include "db/store/database.h"
#include "db/store/money.h"

namespace orven::db {

// ---- Dates --------------------------------------------------------------------------

// A date typed or picked by a user, trimmed and read as year-month-day of the
// Gregorian calendar; answers it as "%Y-%m-%d" (2024-3-5 → 2024-03-05), or
// "{label} tidak valid (format YYYY-MM-DD)".
Result<std::string> parse_date_ymd(std::string_view text, std::string_view label);

// Today's local date as "%Y-%m-%d".
std::string today_ymd();

// ---- Bills -----------------------------------------------------------------------------

inline constexpr std::string_view kJenisPiutang = "piutang";
inline constexpr std::string_view kJenisHutang = "hutang";

// A bill's document, read as "p": which documents are bills at all, and what
// each asks before its payments (the bill less its down payment): a credit
// sale still standing, its total less what came in at the sale; a purchase
// still standing, its total less its discount and what was paid at once. The
// bills' list, the payment's check and the limit a file's payments are held
// to read these same texts.
inline constexpr std::string_view kPiutangOpenSql = "p.kredit = 1 AND p.status = 'selesai'";
inline constexpr std::string_view kPiutangTagihanSql = "p.total_harga";
inline constexpr std::string_view kPiutangUangMukaSql = "COALESCE(p.bayar, 0)";
inline constexpr std::string_view kHutangOpenSql = "p.status = 'selesai'";
inline constexpr std::string_view kHutangTagihanSql = "p.total_harga - p.diskon";
inline constexpr std::string_view kHutangUangMukaSql = "p.bayar";
// The purchase "p" a payment's reference names, by its text ("012" is not
// purchase 12), the reference being {ref}.
inline constexpr std::string_view kHutangOfRefSql =
    "p.id_pembelian = CAST({ref} AS INTEGER) AND CAST(p.id_pembelian AS TEXT) = {ref}";

struct TagihanRow {
  std::string id_ref;
  std::string tanggal;
  std::string pihak;
  std::optional<std::string> telepon;
  std::int64_t tagihan = 0;
  std::int64_t uang_muka = 0;
  std::int64_t dibayar = 0;
  std::int64_t retur = 0;
  std::int64_t sisa = 0;
  std::optional<std::string> jatuh_tempo;
  bool terlambat = false;
};

struct CicilanRow {
  std::int64_t id = 0;
  std::int64_t jumlah = 0;
  std::string tanggal;
  std::optional<std::string> catatan;
  std::optional<std::string> nama_user;
  std::string status;
  std::optional<std::string> batal_reason;
};

struct TagihanPage {
  std::vector<TagihanRow> data;
  std::int64_t total = 0;
  std::int64_t total_sisa = 0;
  std::int64_t jumlah_terlambat = 0;
};

struct TagihanDetail {
  TagihanRow header;
  std::vector<CicilanRow> cicilan;
};

struct TagihanRequest {
  std::string jenis;
  std::string search;
  std::optional<std::string> status;
  std::int64_t page = 1;
  std::int64_t limit = 20;
};

// What the payable of the purchase "p" of the enclosing statement has been paid
// after posting: its active payments summed, 0 when none; a cancelled payment
// counts nothing. A scalar sub-query served by the payments' reference index,
// for reads of a page of purchases; the bill set sums the same rows grouped.
inline const std::string kPurchasePaidAfterPosting =
    fmt::format("(SELECT {} FROM pembayaran_kredit k "
                "WHERE k.jenis = 'hutang' AND k.id_ref = CAST(p.id_pembelian AS TEXT) AND k.status = 'aktif')",
                saturated_sum_sql("k.jumlah"));

// The one bill of the kind whose reference equals id_ref exactly, or "Tagihan
// tidak ditemukan (mungkin sudah di-void atau bukan kredit)". No access check.
Result<TagihanRow> load_bill(Db& db, std::string_view jenis, std::string_view id_ref);
// One page of bills for an active Admin, with the outstanding and overdue figures.
Result<TagihanPage> list_bills(Db& db, std::int64_t actor_id, const TagihanRequest& request);
// A bill with every payment recorded against it, for an active Admin.
Result<TagihanDetail> list_bill_payments(Db& db, std::int64_t actor_id, std::string_view jenis,
                                         std::string_view id_ref);

// ---- Payments ------------------------------------------------------------------------------

// Records a payment of at most the bill's remainder; answers its id.
Result<std::int64_t> pay_bill(Db& db, std::int64_t actor_id, std::string_view jenis, std::string_view id_ref,
                              std::int64_t jumlah, const std::optional<std::string>& tanggal,
                              const std::optional<std::string>& catatan);
// Marks an active payment 'batal' with the cleaned reason.
Status cancel_bill_payment(Db& db, std::int64_t actor_id, std::int64_t id, std::string_view alasan);
// Refuses while the document has an active payment. Runs on the caller's
// connection inside the caller's transaction; opens none of its own.
Status ensure_no_active_payments(Db& db, std::string_view jenis, std::string_view id_ref);

Json to_json(const TagihanRow& r);
Json to_json(const TagihanPage& r);
Json to_json(const TagihanDetail& r);

// db_get_tagihan, db_get_tagihan_detail, db_bayar_tagihan, db_batal_bayar_tagihan.
std::span<const CommandRow> kredit_commands();

}  // namespace orven::db
