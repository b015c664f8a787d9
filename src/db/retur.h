#pragma once
// Sales returns: a return takes goods of one finished sale back into stock and
// their cost back into the FIFO layers the sale took it from, refunding the
// average net price the sale charged; a cancellation takes them out again.
// The three shared reads (quantity already returned, refunds of the active
// returns and the active-return check) keep returns, voids and edits of a sale
// consistent with one another.
//
// A return is active while its status is 'selesai'; a cancelled one ('batal')
// keeps its rows and counts nowhere.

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
#include "db/transaksi.h"

namespace orven::db {

// ---- Records -------------------------------------------------------------------

struct ReturItemInput {
  std::int64_t id_produk = 0;
  std::int64_t id_satuan = 0;  // the unit the goods were sold in
  std::int64_t jumlah = 0;     // in that unit
};

struct ReturInput {
  std::string id_penjualan;
  std::int64_t actor_id = 0;
  std::string alasan;
  std::vector<ReturItemInput> items;
};

struct ReturResult {
  std::int64_t id_retur = 0;
  std::string no_retur;
  std::int64_t total_refund = 0;
};
Json to_json(const ReturResult& r);

struct ReturKandidatItem {
  std::int64_t id_produk = 0;
  std::int64_t id_satuan = 0;
  std::string kode_produk;
  std::string nama_produk;
  std::string nama_satuan;
  std::int64_t harga_jual = 0;  // average net price per sold unit
  std::int64_t terjual = 0;
  std::int64_t sudah_diretur = 0;
  std::int64_t sisa = 0;
  // What returning all that is left refunds: the rest of the lines' stored
  // subtotal, which may differ from sisa × harga_jual by the rupiah the
  // average leaves out (a discounted line).
  std::int64_t sisa_refund = 0;
};

struct ReturKandidat {
  std::string id_penjualan;
  std::string created_at;
  std::int64_t total_harga = 0;
  std::int64_t sudah_direfund = 0;
  std::optional<std::string> nama_member;
  std::vector<ReturKandidatItem> baris;
};
Json to_json(const ReturKandidat& r);

// ---- Shared reads, on the caller's connection and transaction -------------------

// "RTR-" + the local date + "-" + the next running number of the day
// (kReturnNumbers); its refusal once the day's numbers are used up. Run it
// under the write lock. Throws DbError.
Result<std::string> next_return_number(Db& db);

// What the sale's active returns took back of the product in the sold unit:
// the quantity, and the refunds of those pieces.
struct ReturnedPart {
  std::int64_t jumlah = 0;
  std::int64_t refund = 0;
};

// The sale's active returns of the product in the sold unit. Throws DbError.
ReturnedPart sum_returned(Db& db, std::string_view id_penjualan, std::int64_t id_produk, std::int64_t id_satuan);

// What returning `jumlah` of the pieces a sale's lines of one product and unit
// still hold refunds: each piece the lines' average net price `harga`
// (jumlah × harga never exceeds the subtotals it was averaged from), and the
// pieces that leave none of them what is left of their stored `subtotal`
// after the active returns' refunds, so that the lines returned whole, at
// once or piece by piece, refund their stored subtotal to the rupiah. The
// return and the candidates' preview both answer by it.
std::int64_t pieces_refund(std::int64_t jumlah, const ReturnedPart& returned, std::int64_t terjual, std::int64_t harga,
                           std::int64_t subtotal);

// The quantity of the product in the sold unit that the sale's active returns
// took back. Throws DbError.
std::int64_t sum_returned_qty(Db& db, std::string_view id_penjualan, std::int64_t id_produk, std::int64_t id_satuan);

// The refunds of the sale's active returns. Throws DbError.
std::int64_t sum_active_refunds(Db& db, std::string_view id_penjualan);

// ---- Postings and reads --------------------------------------------------------

// Records a return for an active Admin in one IMMEDIATE transaction.
Result<ReturResult> create_return(Db& db, const ReturInput& input);

// Cancels an active return for an active Admin; answers the (always empty)
// warnings.
Result<std::vector<std::string>> cancel_return(Db& db, std::int64_t actor_id, std::int64_t id_retur,
                                               std::string_view alasan);

// What each product and unit of the sale can still be returned, for an active
// Admin. Reads only.
Result<ReturKandidat> list_return_candidates(Db& db, std::int64_t actor_id, std::string_view id_penjualan);

// One return as its list and its detail show it.
struct ReturRow {
  std::int64_t id_retur = 0;
  std::string no_retur;
  std::string id_penjualan;
  std::string created_at;  // "" when unset
  std::int64_t total_refund = 0;
  std::optional<std::string> alasan;
  std::optional<std::string> nama_user;  // none once the recording user is gone
  std::string status;
  std::optional<std::string> batal_reason;
};
Json to_json(const ReturRow& r);

struct ReturPage {
  std::vector<ReturRow> data;
  std::int64_t total = 0;
  std::int64_t total_refund = 0;  // of the matching active returns
};
Json to_json(const ReturPage& p);

struct ReturDetailItem {
  std::int64_t id_produk = 0;
  std::string kode_produk;
  std::string nama_produk;
  std::string nama_satuan;
  std::int64_t jumlah = 0;
  std::int64_t harga_jual = 0;
  std::int64_t subtotal = 0;
};

struct ReturDetail {
  ReturRow header;
  std::vector<ReturDetailItem> items;
};
Json to_json(const ReturDetail& d);

struct ReturListRequest {
  std::string date_start;
  std::string date_end;
  std::optional<std::string> search;
  std::optional<std::string> status;  // "selesai" or "batal"; anything else lists every status
  std::int64_t page = 1;
  std::int64_t limit = 20;
};

inline constexpr std::int64_t kReturPageMax = 200;

// The returns of the whole days from date_start to date_end, newest first,
// whose number or sale id contains the trimmed search, for an active Admin.
// The page size is held between 1 and 200. Reads only.
Result<ReturPage> list_returns(Db& db, std::int64_t actor_id, const ReturListRequest& request);

// One return with its lines (those whose product still exists), for an active
// Admin; "Retur tidak ditemukan" for an unknown id. Reads only.
Result<ReturDetail> get_return_detail(Db& db, std::int64_t actor_id, std::int64_t id_retur);

// db_create_retur, db_batal_retur, db_get_kandidat_retur, db_get_retur_paginated, db_get_retur_detail.
std::span<const CommandRow> retur_commands();

}  // namespace orven::db
