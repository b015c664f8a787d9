#pragma once
// The counter: member and product lookups, the price check, held carts and
// today's figures. Reads run on their own connection without a transaction;
// a failing statement or a stored value that does not fit its field throws
// DbError with SQLite's text, which the command answers unchanged.

#include <chrono>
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

inline constexpr std::string_view kKasirLog = "pos_desktop_lib::db::kasir";

// ---- Members ------------------------------------------------------------------

// A member as the counter and the point screens pick one: total_point is the
// ledger's active balance (active_point_balance), the other totals those kept
// on the member row.
struct MemberKasirRow {
  std::int64_t id_member = 0;
  std::optional<std::string> kode_member;
  std::optional<std::string> nama;
  std::optional<std::string> telepon;
  std::optional<std::string> alamat;
  std::int64_t total_point = 0;
  std::int64_t total_point_earned = 0;  // a stored NULL reads as 0
  std::int64_t total_point_used = 0;
};
Json to_json(const MemberKasirRow& r);

inline constexpr std::int64_t kMemberSearchLimit = 20;

// The first 20 members by name whose name, code or telephone contains the
// trimmed search (LIKE: ASCII letters in either case, "%" and "_" wildcards).
// Throws DbError.
std::vector<MemberKasirRow> search_member(Db& db, std::string_view search);

// The member whose code equals kode exactly (case counts), or none. Throws DbError.
std::optional<MemberKasirRow> get_member_by_code(Db& db, std::string_view kode);

// ---- Products -----------------------------------------------------------------

// A product with one of its units, as every counter lookup answers it.
struct ProdukKasirRow {
  std::int64_t id_produk = 0;
  std::string kode_produk;
  std::string nama_produk;
  std::int64_t stok_dasar = 0;
  std::int64_t id_kategori = 0;
  std::optional<std::string> merk;
  std::optional<std::int64_t> id_satuan;
  std::optional<std::string> kode_produk_satuan;  // the unit's barcode
  std::optional<std::string> nama_satuan;
  std::int64_t harga_jual = 0;
  std::int64_t harga_beli = 0;
  std::int64_t konversi = 1;
  std::int64_t stok_satuan = 0;
};
Json to_json(const ProdukKasirRow& r);

// Whole units of `konversi` base units that the stock covers, rounded toward
// zero; 0 for a konversi of 0 or below.
std::int64_t stok_satuan(std::int64_t stok_dasar, std::int64_t konversi);

inline constexpr std::int64_t kProductSearchLimit = 30;
inline constexpr std::int64_t kCekHargaLimit = 25;

// Up to 30 active products whose name, code or any unit's barcode is LIKE
// "%search%", each with its smallest unit; stocked units first, then by name
// in byte order. Throws DbError.
std::vector<ProdukKasirRow> query_products(Db& db, std::string_view search);

// The active product and unit a scanned code stands for: a unit barcode first
// (that unit), else a product code (its smallest unit, when it has one); none
// when nothing matches. Codes compare exactly. Throws DbError.
std::optional<ProdukKasirRow> find_product_by_barcode(Db& db, std::string_view barcode);

// One unit of a product with the stock it covers.
struct SatuanKasirRow {
  std::int64_t id_satuan = 0;
  std::string nama_satuan;
  std::int64_t harga_jual = 0;
  std::int64_t harga_beli = 0;
  std::int64_t konversi = 1;
  std::int64_t stok_satuan = 0;
};
Json to_json(const SatuanKasirRow& r);

// Every named unit of the product by konversi, active or not. Throws DbError.
std::vector<SatuanKasirRow> get_product_units(Db& db, std::int64_t id_produk);

// Up to 25 unit rows of the active products matching "%search%" by name, code
// or a unit's barcode: units the stock covers first, then by name and
// konversi. Throws DbError.
std::vector<ProdukKasirRow> query_cek_harga(Db& db, std::string_view search);

// ---- Held carts ---------------------------------------------------------------

inline constexpr std::int64_t kPendingListLimit = 50;

struct PendingRow {
  std::int64_t id = 0;
  std::string kode_draft;
  std::string nama_member;
  std::string catatan;
  double total = 0;
  std::string created_at;
};
Json to_json(const PendingRow& r);

struct LoadedPending {
  Json cart;
  std::string nama_member;
  std::string catatan;
};
Json to_json(const LoadedPending& r);

// Stores the cart text unchanged under "DRF-" + the local time; answers the id.
// Refuses, writing nothing, a cart text the load could not parse (with the
// load's "Parse cart JSON: ..." text), a total that is not a number from 0 to
// kMaxRupiah ("Total tidak valid"), and U+0000 in the member name or note.
// Throws DbError.
Result<std::int64_t> save_pending(Db& db, std::string_view cart_json, std::string_view nama_member,
                                  std::string_view catatan, double total);
// The 50 newest held carts. Throws DbError.
std::vector<PendingRow> get_pending_list(Db& db);
// Takes the held cart out: reads, parses and deletes it in one IMMEDIATE
// transaction, so of two loads exactly one gets it. "Query returned no rows"
// for an unknown id; a cart that does not parse stays stored.
Result<LoadedPending> load_pending(Db& db, std::int64_t id);
// Deletes the held cart, if there is one. Throws DbError.
void delete_pending(Db& db, std::int64_t id);

// ---- Today's figures --------------------------------------------------------------

struct RingkasanHariIni {
  std::int64_t count = 0;
  std::int64_t revenue = 0;
  std::int64_t items = 0;
};
Json to_json(const RingkasanHariIni& r);

struct ProdukTerlaku {
  std::int64_t id_produk = 0;
  std::string kode_produk;
  std::string nama_produk;
  std::optional<std::string> foto;
  std::int64_t stok_dasar = 0;
  std::int64_t harga_jual = 0;
  std::string nama_satuan;
  std::int64_t total_terjual = 0;
};
Json to_json(const ProdukTerlaku& r);

inline constexpr std::int64_t kTopProductsDefault = 5;

// Today's non-void sales: their number, revenue and non-bonus lines. Throws DbError.
RingkasanHariIni get_today_stats(Db& db);
// The active products by quantity sold on non-void sales, then by name; a
// negative limit lists all. Throws DbError.
std::vector<ProdukTerlaku> get_top_products(Db& db, std::int64_t limit);
// The statement behind get_top_products (?1 the limit), for its plan test.
std::string_view top_products_sql();

// ---- Promotions in force ------------------------------------------------------------

struct BonusAktif {
  std::int64_t id = 0;
  std::int64_t id_produk = 0;
  std::optional<std::int64_t> id_satuan;
  std::int64_t bonus_qty = 0;
  double harga_tebus = 0;  // a stored NULL reads as 0
  bool is_multiple = false;
  std::string nama_produk;  // "" once the product is gone, as the unit name below
  std::string nama_satuan;
};
Json to_json(const BonusAktif& b);

struct RuleAktif {
  std::int64_t id_rule = 0;
  std::int64_t id_produk = 0;
  std::optional<std::int64_t> id_satuan;
  std::int64_t beli_qty = 0;
  std::string tipe_diskon;
  double diskon_value = 0;
  std::string nama_produk;
  std::string nama_satuan;
  std::vector<BonusAktif> bonuses;
};
Json to_json(const RuleAktif& r);

struct PromoAktif {
  std::int64_t id_promo = 0;
  std::string nama;
  std::int64_t prioritas = 0;
  std::optional<std::string> berlaku_hingga;
  std::vector<RuleAktif> rules;
};
Json to_json(const PromoAktif& p);

// What a bonus line of the cart shows and costs.
struct BonusProduk {
  std::int64_t id_produk = 0;
  std::string nama_produk;
  std::string kode_produk;
  std::int64_t id_satuan = 0;
  std::string nama_satuan;
  double harga_jual = 0;
  double harga_beli = 0;
};
Json to_json(const BonusProduk& b);

// The active promotions whose start has come and whose end (a date alone
// meaning its whole day) has not passed, by local time now, smallest
// priority first, with their rules and bonuses by id. Rows that do not read
// as their types are left out. Throws DbError.
std::vector<PromoAktif> get_active_promos(Db& db);

// The active product in the unit it is sold in, or none. Throws DbError.
std::optional<BonusProduk> get_product_detail_for_bonus(Db& db, std::int64_t id_produk, std::int64_t id_satuan);

// ---- Sales history ----------------------------------------------------------------

// What the history reads filter on. Dates are year-month-day; each is trimmed
// and widened to its whole day, then compared with created_at as text.
struct RiwayatFilter {
  std::string date_start;
  std::string date_end;
  std::optional<std::string> status;  // "selesai": all but void; "void": void only; else all
  std::optional<std::int64_t> id_user;
};

struct PenjualanRow {
  std::string id_penjualan;
  std::int32_t total_item = 0;
  std::int64_t total_harga = 0;
  std::int64_t diskon = 0;
  std::int64_t bayar = 0;
  std::int64_t diterima = 0;
  std::int64_t kembalian = 0;  // diterima - total_harga: negative when less was received
  std::string status;
  std::optional<std::string> void_reason;
  std::int64_t id_user = 0;
  std::string nama_kasir;  // "-" once the user is gone
  std::string created_at;
};
Json to_json(const PenjualanRow& r);

struct PenjualanPage {
  std::vector<PenjualanRow> data;
  std::int64_t total = 0;
  std::int64_t filtered = 0;
  std::int64_t grand_total = 0;  // of the matching sales that are not void
  std::int64_t grand_item = 0;
};
Json to_json(const PenjualanPage& p);

struct RingkasanRiwayatPenjualan {
  std::int64_t total_transaksi = 0;
  std::int64_t total_pendapatan = 0;
  std::int64_t total_item = 0;
  std::int64_t rata_rata = 0;
};
Json to_json(const RingkasanRiwayatPenjualan& r);

// One page of the matching sales by created_at, oldest first only for a
// sort_dir of "asc" in any case; the limit is taken as sent (0 none, negative
// all) and a page below 1 is the first. Throws DbError.
PenjualanPage get_penjualan_paginated(Db& db, const RiwayatFilter& filter, std::string_view sort_dir, std::int64_t page,
                                      std::int64_t limit);

// The non-void sales of the range (of one cashier when given). Throws DbError.
RingkasanRiwayatPenjualan get_penjualan_summary(Db& db, std::string_view date_start, std::string_view date_end,
                                                std::optional<std::int64_t> id_user);

// ---- Lines of one sale ---------------------------------------------------------------

struct PenjualanDetailRow {
  std::int64_t id_penjualan_detail = 0;
  std::int64_t id_produk = 0;
  std::string nama_produk;  // "Produk Dihapus" once the product is gone
  std::string kode_produk;  // "-" likewise
  std::string nama_satuan;  // "-" once the unit is gone
  std::int64_t harga_jual = 0;
  std::int32_t jumlah = 0;
  std::int64_t diskon = 0;
  std::int64_t subtotal = 0;
};
Json to_json(const PenjualanDetailRow& r);

// The stored values of one line, without names.
struct PenjualanDetailBare {
  std::int64_t id_produk = 0;
  std::int64_t id_satuan = 0;
  std::int64_t harga_jual = 0;
  std::int32_t jumlah = 0;
  std::int64_t subtotal = 0;
};
Json to_json(const PenjualanDetailBare& r);

struct PenjualanDetailFullItem {
  std::int64_t id_detail = 0;
  std::int64_t id_produk = 0;
  std::int64_t id_satuan = 0;  // 1 when the line has none
  std::string kode_produk;
  std::string nama_produk;
  std::string nama_satuan;
  double harga_jual = 0;
  double harga_beli = 0;  // the unit's purchase price of today, not the sale's snapshot
  std::int32_t jumlah = 0;
  double subtotal = 0;
  bool is_bonus = false;  // a promotion's free line, so an edit brings it back as one
};

struct PenjualanDetailFull {
  std::string kode_transaksi;
  std::optional<std::int64_t> id_member;  // none unless above 0
  std::string nama_member;                // "" without a member row
  std::string kode_member;
  std::string status;
  std::int64_t potongan_point = 0;
  std::int64_t point_digunakan = 0;
  // The promotion discount stored on the sale, so an edit opened by its
  // address alone carries it like one opened from the history.
  std::int64_t diskon = 0;
  std::vector<PenjualanDetailFullItem> items;
};
Json to_json(const PenjualanDetailFull& r);

// The sale's lines in the order they were written, named; an unknown sale
// has none. The id is matched exactly as sent. Throws DbError.
std::vector<PenjualanDetailRow> get_penjualan_detail_by_id(Db& db, std::string_view id_penjualan);

// The sale's lines as stored. Throws DbError.
std::vector<PenjualanDetailBare> get_penjualan_details(Db& db, std::string_view id_penjualan);

// The sale as the cashier reopens it and a reprint prints it; "Transaksi #<id>
// tidak ditemukan" for an unknown id, SQLite's text for a failed read.
Result<PenjualanDetailFull> get_penjualan_detail_full(Db& db, std::string_view id_penjualan);

// ---- Commands -----------------------------------------------------------------

// The counter's commands.
std::span<const CommandRow> kasir_commands();

// ---- Customer display ---------------------------------------------------------

// The ordinary window's size, for a counter with one monitor.
inline constexpr int kDisplayWidth = 900;
inline constexpr int kDisplayHeight = 600;
inline constexpr int kDisplayMinWidth = 480;
inline constexpr int kDisplayMinHeight = 320;

// Closes an open customer display (waiting `close_pause` for it to go), then
// builds it anew: fullscreen on a second monitor when one is found, else as
// an ordinary window. Fails with the toolkit's text behind the message of
// the case when the monitors cannot be listed or the window cannot be built.
Status open_customer_display(Windows& windows, std::chrono::milliseconds close_pause);

// Closes the customer display when one is open; fails with the toolkit's text.
Status close_customer_display(Windows& windows);

std::span<const CommandRow> customer_display_commands();

}  // namespace orven::db
