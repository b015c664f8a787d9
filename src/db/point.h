#pragma once
// Loyalty points: the settings row, the point ledger and the member's active
// balance, the member point queries, the expiry clean-up, rewards and their
// exchange, and the point bookings of a sale.
//
// The checkout and the sale corrections book their points through this face:
// active_point_balance is the one computation of a member's spendable points,
// write_point_log the one writer of a sale's ledger rows and
// update_member_point_totals the one writer of the cached totals. These run on
// the caller's connection inside the caller's transaction and never begin,
// commit or roll back; a failing statement throws DbError with SQLite's text.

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

namespace orven::db {

inline constexpr std::string_view kTipeKredit = "kredit";
inline constexpr std::string_view kTipeDebit = "debit";
inline constexpr std::string_view kRedeemDiskon = "diskon";
inline constexpr std::string_view kRedeemHadiah = "hadiah";
// The clean-up's write-off rows: this marker and the written-off credit's id.
inline constexpr std::string_view kExpireMarker = "EXPIRE:";
inline constexpr std::string_view kKeteranganPembelian = "Point dari pembelian";
inline constexpr std::string_view kKeteranganRedeemDiskon = "Redeem diskon transaksi";
// The last date an expiry can carry; a later one is written as this.
inline constexpr std::string_view kLastExpiryDate = "9999-12-31";

// ---- Settings ----------------------------------------------------------------

struct PointSettingRow {
  std::int64_t id = 1;
  std::int64_t is_active = 1;
  std::int64_t nominal_per_point = 10000;
  std::int64_t allow_diskon = 1;
  std::int64_t nilai_per_point = 100;
  std::int64_t min_redeem_diskon = 10;
  std::int64_t allow_hadiah = 1;
  std::int64_t min_redeem_hadiah = 50;
  std::int64_t expired_hari = 365;
  std::int64_t point_saat_diskon = 1;
};
Json to_json(const PointSettingRow& r);

// Row 1 of point_setting, or the database error's text ("Query returned no
// rows" when the row is missing).
Result<PointSettingRow> load_point_setting(Db& db);

inline constexpr std::string_view kNominalPerPointTidakValid = "Nominal per point tidak valid";
inline constexpr std::string_view kNilaiPerPointTidakValid = "Nilai per point tidak valid";

// Writes the nine values of the settings (id and the rest of `input` aside) to
// row 1 in one statement; a rupiah value above kMaxRupiah is refused with its
// text and nothing is written. Throws DbError.
Status save_point_setting(Db& db, const PointSettingRow& input);

// ---- Ledger and balance ----------------------------------------------------

// The expiry of points earned now: none when days < 1, else the local date
// days × 24 h from now as "%Y-%m-%d"; kLastExpiryDate beyond the calendar.
std::optional<std::string> point_expiry_date(std::int64_t days);

// The member's spendable points at today's local date, never below 0. The
// ledger is replayed in id order: each credit is a lot that closes after its
// expiry date; a debit takes from the open lots oldest first (a take-back of a
// sale's points from that sale's own lots first, closed or not), what no lot
// covers is owed and paid first by later credits; a clean-up's write-off
// empties the closed lot it names and lowers no balance. Throws DbError.
std::int64_t active_point_balance(Db& db, std::int64_t id_member);

struct PointLogEntry {
  std::int64_t id_member = 0;
  std::optional<std::string> id_penjualan;
  std::string_view tipe;  // kTipeKredit or kTipeDebit
  std::int64_t jumlah_point = 0;
  std::string keterangan;
  std::optional<std::string_view> jenis_redeem;
  std::optional<std::int64_t> id_hadiah;
  std::optional<std::string> expired_at;
};

struct PointLogBalances {
  std::int64_t saldo_sebelum = 0;
  std::int64_t saldo_sesudah = 0;
};

// Appends one ledger row: saldo_sebelum is the active balance read now on this
// connection, saldo_sesudah the active balance with the row: that plus the
// points for a credit, minus them (floored at 0) for a debit, except where the
// row pays a deficit or takes back points from a closed lot of its sale. Both
// times are local now. Throws DbError.
PointLogBalances write_point_log(Db& db, const PointLogEntry& entry);

// Adds three deltas to the member's total_point, total_point_earned and
// total_point_used, each saturated and floored at 0, and renews updated_at; a
// member without a row changes nothing. Throws DbError.
void update_member_point_totals(Db& db, std::int64_t id_member, std::int64_t d_point, std::int64_t d_earned,
                                std::int64_t d_used);

// The part of a take-back of `points` from a sale's earned points (`earned`,
// the sale's point_didapat for this member) that is still the member's to
// lose: points of the sale's credits that the clean-up has written off are
// gone already, and each written-off point lowers one take-back once.
// Throws DbError.
std::int64_t points_left_to_take_back(Db& db, std::string_view id_penjualan, std::int64_t id_member,
                                      std::int64_t earned, std::int64_t points);

// ---- Member queries ----------------------------------------------------------

struct PointInfoMember {
  std::int64_t id_member = 0;
  std::string nama;
  std::int64_t saldo_point = 0;
  std::int64_t nilai_diskon = 0;
  bool bisa_redeem_diskon = false;
  bool bisa_redeem_hadiah = false;
  std::int64_t min_redeem_diskon = 0;
  std::int64_t min_redeem_hadiah = 0;
  std::int64_t nilai_per_point = 0;
  std::int64_t nominal_per_point = 0;
  bool allow_diskon = false;
  bool allow_hadiah = false;
};
Json to_json(const PointInfoMember& r);

struct PreviewPointDiskon {
  std::int64_t point_digunakan = 0;
  std::int64_t potongan_rupiah = 0;
  std::int64_t saldo_sebelum = 0;
  std::int64_t saldo_sesudah = 0;
};
Json to_json(const PreviewPointDiskon& r);

struct PointStatMember {
  std::int64_t saldo_aktif = 0;
  std::int64_t total_earned = 0;
  std::int64_t total_used = 0;
};
Json to_json(const PointStatMember& r);

struct PointLogRow {
  std::int64_t id = 0;
  std::string tipe;
  std::int64_t jumlah_point = 0;
  std::int64_t saldo_sebelum = 0;
  std::int64_t saldo_sesudah = 0;
  std::optional<std::string> keterangan;
  std::optional<std::string> jenis_redeem;
  std::optional<std::string> expired_at;
  std::string created_at;
};
Json to_json(const PointLogRow& r);

inline constexpr std::int64_t kRiwayatPerPage = 15;

struct RiwayatPointPage {
  std::vector<PointLogRow> data;
  std::int64_t total = 0;
  std::int64_t page = 0;
  std::int64_t per_page = kRiwayatPerPage;
  std::int64_t saldo_aktif = 0;
};
Json to_json(const RiwayatPointPage& r);

// The summary the counter shows for a member; "Member tidak ditemukan: " with
// the database's text for an unknown id.
Result<PointInfoMember> get_point_info_member(Db& db, std::int64_t id_member);
Result<PreviewPointDiskon> preview_point_diskon(Db& db, std::int64_t id_member, std::int64_t jumlah_point);
// All credits ever earned, all debits ever booked, and the active balance.
PointStatMember get_point_stat_member(Db& db, std::int64_t id_member);
// One page of 15 ledger rows, newest first; a page past the end is empty.
RiwayatPointPage get_point_riwayat(Db& db, std::int64_t id_member, std::int64_t page);

// ---- Expiry clean-up ---------------------------------------------------------

// Writes off the unspent rest of every expired credit not written off yet, in
// one IMMEDIATE transaction; answers the number of write-off rows. Throws DbError.
std::int64_t clean_expired_points(Db& db);

// ---- Rewards -------------------------------------------------------------------

inline constexpr std::string_view kHargaPointMinimal = "Harga point minimal 1";
// A price in points is bounded as money is: points turn into rupiah.
inline constexpr std::string_view kHargaPointTidakValid = "Harga point tidak valid";
inline constexpr std::string_view kStokHadiahTidakValid = "Stok tidak valid";

struct PointHadiahInput {
  std::optional<std::int64_t> id;
  std::string nama_hadiah;
  std::optional<std::string> deskripsi;
  std::optional<std::string> foto;
  std::int64_t harga_point = 0;
  std::int64_t stok = 0;
  std::int64_t is_active = 1;
};

struct PointHadiahRow {
  std::int64_t id = 0;
  std::string nama_hadiah;
  std::optional<std::string> deskripsi;
  std::optional<std::string> foto;
  std::int64_t harga_point = 0;
  std::int64_t stok = 0;
  std::int64_t is_active = 1;
  bool bisa_tukar = false;
  std::int64_t kekurangan_point = 0;
};
Json to_json(const PointHadiahRow& r);

struct TukarHadiahResult {
  bool sukses = false;
  std::string message;
  std::int64_t saldo_sesudah = 0;
};
Json to_json(const TukarHadiahResult& r);

// The active rewards, cheapest first, each judged against the member's
// balance (0 without a member or when it cannot be read).
std::vector<PointHadiahRow> get_point_hadiah_list(Db& db, std::optional<std::int64_t> id_member);
// Inserts or updates one reward and answers its id.
Result<std::int64_t> save_point_hadiah(Db& db, const PointHadiahInput& input);
// Deletes the reward; its past exchanges stay in the ledger. Throws DbError.
void delete_point_hadiah(Db& db, std::int64_t id);
// Exchanges points for one unit of a reward, in one IMMEDIATE transaction.
Result<TukarHadiahResult> tukar_point_hadiah(Db& db, std::int64_t id_member, std::int64_t id_hadiah);

// ---- Sale point commands -------------------------------------------------------

// Credits the points a sale earns, once per sale and member; answers them.
// "Total dasar tidak valid" when total_dasar is above kMaxRupiah.
Result<std::int64_t> tambah_point_penjualan(Db& db, const std::string& id_penjualan, std::int64_t id_member,
                                            std::int64_t total_dasar, bool ada_diskon);
Status redeem_point_diskon(Db& db, const std::string& id_penjualan, std::int64_t id_member, std::int64_t jumlah_point);
// Deletes the sale's credits (and their write-offs) and lowers the totals.
void rollback_point_penjualan(Db& db, const std::string& id_penjualan);

// The point commands.
std::span<const CommandRow> point_commands();

}  // namespace orven::db
