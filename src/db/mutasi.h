#pragma once
// Stock movement rows: one stok_masuk row for every rise of a product's stock
// and one stok_keluar row for every fall, written by the posting that changes it.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/command.h"
#include "base/json.h"
#include "base/result.h"
#include "db/day_numbers.h"
#include "db/store/database.h"
#include "db/stored_rules.h"

namespace orven::db {

enum class MovementKind { Masuk, Keluar };

struct Movement {
  std::int64_t id_produk = 0;
  std::optional<std::int64_t> id_satuan;  // the document line's unit; informational
  std::int64_t qty = 0;                   // positive, in base units; the kind gives the direction
  std::string_view sumber;
  std::string_view no_referensi;
};

// What the movements' writers keep across a row's columns: a stock
// adjustment moves at least one piece ("Jumlah harus lebih dari 0"), and a
// product's opening stock, when it has one, is at least one piece and at most
// 1,000,000,000 of its largest unit (1,000,000 pieces), in base pieces.
inline const StoredRowRule kAdjustmentInMovesAPiece{
    "stok_masuk", "qty", {"sumber", "qty"}, "sumber IS NOT 'penyesuaian' OR qty > 0"};
inline const StoredRowRule kAdjustmentOutMovesAPiece{
    "stok_keluar", "qty", {"sumber", "qty"}, "sumber IS NOT 'penyesuaian' OR qty > 0"};
inline const StoredRowRule kOpeningStockMovement{
    "stok_masuk", "qty", {"sumber", "qty"}, "sumber IS NOT 'stok_awal' OR qty BETWEEN 1 AND 1000000000000000"};

// The stock counts' references, "OPN-" + the date + "-" + the day's running
// number, which a count's movements carry. Only the counts' own rows take
// part in the day's numbering; the range on (sumber, no_referensi) is served
// by the reference indexes of both tables.
// A reference of the day in any letter case counts ("opn-…" from an imported
// database): every case of the prefix sorts between its upper-case form and
// its lower-case end (the closing "-" raised to "."), and LIKE keeps only the
// day's among them. The running number starts at position 14.
inline constexpr DayNumberSeries kOpnameNumbers{
    "OPN-",
    "SELECT COALESCE(MAX(CAST(SUBSTR(r, 14) AS INTEGER)), 0) FROM ("
    "SELECT no_referensi AS r FROM stok_masuk WHERE sumber = 'opname' AND no_referensi >= upper(?1) "
    "AND no_referensi < lower(substr(?1, 1, 12)) || '.' AND no_referensi LIKE ?1 || '%' "
    "UNION ALL "
    "SELECT no_referensi FROM stok_keluar WHERE sumber = 'opname' AND no_referensi >= upper(?1) "
    "AND no_referensi < lower(substr(?1, 1, 12)) || '.' AND no_referensi LIKE ?1 || '%')",
    "Nomor opname hari ini sudah habis"};
static_assert(day_prefix_length(kOpnameNumbers) == 13, "the statement's positions follow the prefix");

// Inserts one movement row stamped with local now and answers its id. Throws DbError.
std::int64_t insert_movement(Db& db, MovementKind kind, const Movement& movement);

// ---- Movement log ---------------------------------------------------------------------

struct MutasiStokRequest {
  std::string date_start;
  std::string date_end;
  std::optional<std::string> search;
  std::optional<std::string> arah;    // "masuk" or "keluar" exactly; anything else: both
  std::optional<std::string> sumber;  // exact source after trimming
  std::int64_t page = 1;
  std::int64_t limit = 30;
};

struct MutasiStokRow {
  std::string tanggal;
  std::string arah;
  std::string kode_produk;  // "-" for a deleted product
  std::string nama_produk;  // "Produk dihapus" for a deleted product
  std::int64_t qty = 0;
  std::string sumber;  // "" for a NULL source
  std::optional<std::string> no_referensi;
};

struct MutasiStokPage {
  std::vector<MutasiStokRow> data;
  std::int64_t total = 0;
  std::int64_t total_masuk = 0;
  std::int64_t total_keluar = 0;
};
Json to_json(const MutasiStokPage& page);

// The movements of every product between two dates (the first ten characters
// of tanggal, unvalidated), newest first, with the totals over all pages.
Result<MutasiStokPage> list_stock_movements(Db& db, std::int64_t actor_id, const MutasiStokRequest& request);

// db_mutasi_stok.
std::span<const CommandRow> mutasi_commands();

}  // namespace orven::db
