#pragma once
// Purchases from suppliers: posting with its checks and line effects (buying
// prices, stock-in rows, stock, FIFO layers), the selling-price update of the
// purchase form, the edit, the detail reads, numbering and lookups, and the
// list with its summary. The void lives beside the sale void (transaksi.h).
//
// The operations take the caller's connection and answer a value or one
// message text; a database failure becomes SQLite's text.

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
#include "db/stored_rules.h"

namespace orven::db {

inline constexpr const char* kPurchaseTooLarge = "Nilai pembelian terlalu besar";
inline constexpr std::size_t kMaxPurchaseLines = 500;

// The base quantity of a stored purchase line: its quantity times the
// conversion copied at posting (a real), never the unit's current conversion.
inline std::string stored_base_qty_sql() { return rounded_product_sql("jumlah", "COALESCE(konversi_copy, 1.0)"); }

// "Pembelian #{id} tidak ditemukan".
std::string purchase_not_found(std::int64_t id_pembelian);

// ---- Records --------------------------------------------------------------------

// One requested line, as the page sends it.
struct PembelianDetailItem {
  std::int64_t id_produk = 0;
  std::string nama_produk;  // only for the line's messages
  std::int64_t id_satuan = 0;
  std::string nama_satuan;  // not read: the stored name is used
  double konversi = 1;      // not read: the stored conversion is used
  std::int32_t qty = 0;
  std::int64_t harga_beli = 0;
  std::int64_t harga_jual = 0;
  std::int64_t subtotal = 0;
  std::optional<std::int64_t> id_produk_satuan;
};

// A line that passed the checks, with the stored names and conversion.
struct PurchaseLine {
  std::string nama_produk;
  std::string nama_satuan;
  std::int64_t id_produk = 0;
  std::int64_t id_satuan = 0;
  std::int64_t konversi = 1;
  std::int32_t qty = 0;
  std::int64_t qty_dasar = 0;
  std::int64_t harga_beli = 0;
  std::int64_t harga_jual = 0;
  std::int64_t subtotal = 0;
};

// What posting and edit are given besides the purchase id and the acting user.
struct PurchaseRequest {
  std::int64_t id_supplier = 0;
  std::string no_faktur;
  std::int64_t diskon = 0;
  std::int64_t bayar = 0;
  std::vector<PembelianDetailItem> items;
  std::optional<std::string> jatuh_tempo;
};

struct UpdateHargaItem {
  std::int64_t id_produk_satuan = 0;
  std::int64_t harga_jual = 0;
};

// ---- Posting ----------------------------------------------------------------------

// The trimmed invoice number, or "No faktur wajib diisi" / "No faktur maksimal 60 karakter".
Result<std::string> check_invoice_number(std::string_view no_faktur);

// Amounts, line count, supplier and the case-blind uniqueness of the number
// among all purchases but own_id.
Status check_purchase_header(Db& db, std::int64_t id_supplier, std::string_view no_faktur,
                             std::optional<std::int64_t> own_id, std::int64_t diskon, std::int64_t bayar,
                             std::size_t line_count);

// The values by which a purchase line handed back to the writer is compared
// with a stored line (StoredRowsReplaced): its product, unit, buying price,
// quantity and subtotal.
std::vector<std::int64_t> purchase_line_values(const PembelianDetailItem& item);

// The lines in request order, or the message of the first bad one. A line
// equal to one of `replaced` (an edit's old lines) keeps its subtotal as stored.
Result<std::vector<PurchaseLine>> check_purchase_items(Db& db, std::span<const PembelianDetailItem> items,
                                                       StoredRowsReplaced replaced);

// Stores the due date (NULL when absent or blank), or refuses an unreadable one.
Status store_purchase_due_date(Db& db, std::int64_t id_pembelian, const std::optional<std::string>& jatuh_tempo);

// The sum of the line subtotals, or "Item #{n} ({nama_produk}): total pembelian
// melewati batas" naming the line that carries it past kMaxRupiah.
Result<std::int64_t> sum_purchase_subtotals(std::span<const PurchaseLine> lines);

// The four passes of a purchase's lines inside the caller's transaction:
// buying prices, lines with their stock-in rows, stock, cost layers.
Status write_purchase_lines(Db& db, std::int64_t id_pembelian, std::string_view no_faktur,
                            std::span<const PurchaseLine> lines, std::optional<std::int64_t> actor,
                            std::string_view sumber);

// Posts a new purchase in one immediate transaction; answers its id.
Result<std::int64_t> create_purchase(Db& db, const PurchaseRequest& request, std::optional<std::int64_t> actor);

// Sets selling prices of product units in one immediate transaction; answers
// how many changed.
Result<std::int64_t> update_sell_prices(Db& db, std::span<const UpdateHargaItem> items,
                                        std::optional<std::int64_t> actor);

// Rewrites a live purchase without active payments for an active Admin;
// answers the (always empty) warning list.
Result<std::vector<std::string>> update_purchase(Db& db, std::int64_t id_pembelian, std::optional<std::int64_t> actor,
                                                 const PurchaseRequest& request);

// ---- Detail reads -------------------------------------------------------------------

struct PembelianDetailLine {
  std::int64_t id_produk = 0;
  std::string nama_produk;
  std::int64_t id_satuan = 0;
  std::string nama_satuan;
  double konversi = 1;
  std::int32_t qty = 0;
  std::int64_t harga_beli = 0;
  std::int64_t harga_jual = 0;
  std::int64_t subtotal = 0;
  // id_produk_satuan: always null, the line table keeps no unit row id.
};

// The purchase as the edit form opens it; jatuh_tempo comes last so the form
// can send the stored due date back.
struct PembelianDetailFull {
  std::int64_t id_pembelian = 0;
  std::int64_t id_supplier = 0;
  std::string nama_supplier;
  std::string no_faktur;
  std::int32_t total_item = 0;
  std::int64_t total_harga = 0;
  std::int64_t diskon = 0;
  std::int64_t bayar = 0;
  std::string status;
  std::optional<std::string> void_reason;
  std::string created_at;
  std::vector<PembelianDetailLine> detail;
  std::optional<std::string> jatuh_tempo;
};

struct PembelianDetailRow {
  std::int64_t id_pembelian_detail = 0;
  std::int64_t id_produk = 0;
  std::string nama_produk;
  std::string nama_satuan;
  double konversi = 1;
  std::int64_t harga_beli = 0;
  std::int64_t harga_jual = 0;
  std::int32_t jumlah = 0;
  std::int64_t subtotal = 0;
};

// The header with its lines, or "Pembelian #{id} tidak ditemukan".
Result<PembelianDetailFull> get_purchase_detail(Db& db, std::int64_t id_pembelian);
// The lines with current names where the copies are empty; none for an unknown id.
Result<std::vector<PembelianDetailRow>> get_purchase_lines(Db& db, std::int64_t id_pembelian);

// ---- Numbering and lookups ------------------------------------------------------------

struct SupplierPembelianRow {
  std::int64_t id_supplier = 0;
  std::string nama;
  std::optional<std::string> telepon;
};

struct ProdukPembelianRow {
  std::int64_t id_produk = 0;
  std::string nama_produk;
  std::string kode_produk;
};

struct SatuanPembelianRow {
  std::int64_t id_produk_satuan = 0;
  std::int64_t id_satuan = 0;
  std::string nama_satuan;
  double konversi = 1;
  std::int64_t harga_beli = 0;
  std::int64_t harga_jual = 0;
};

struct ProdukStok {
  std::int64_t id_produk = 0;
  std::int64_t stok_dasar = 0;
};

inline constexpr std::size_t kPurchaseLookupLimit = 30;

// "PBL/<local date>/<running number, at least four digits>".
Result<std::string> next_purchase_number(Db& db);
Result<std::vector<SupplierPembelianRow>> search_suppliers(Db& db, std::string_view search);
// Codes (product and unit) for a digits-only text, else names; merged, byte-sorted, at most 30.
Result<std::vector<ProdukPembelianRow>> search_purchase_products(Db& db, std::string_view search);
Result<std::vector<SatuanPembelianRow>> get_purchase_units(Db& db, std::int64_t id_produk);
// "Query returned no rows" for an unknown product.
Result<ProdukStok> get_product_stock(Db& db, std::int64_t id_produk);

// ---- List and summary ---------------------------------------------------------------------

struct PembelianListRequest {
  std::int64_t page = 1;
  std::int64_t limit = 0;  // unclamped
  std::string date_start;
  std::string date_end;
  std::string sort_dir;
  std::string search;
  std::optional<std::string> status;
};

struct PembelianRow {
  std::int64_t id_pembelian = 0;
  std::int64_t id_supplier = 0;
  std::string nama_supplier;
  std::string no_faktur;
  std::int32_t total_item = 0;
  std::int64_t total_harga = 0;
  std::int64_t diskon = 0;
  std::int64_t bayar = 0;
  std::int64_t sisa = 0;
  std::string status;
  std::optional<std::string> void_reason;
  std::string created_at;
};

struct PembelianPage {
  std::vector<PembelianRow> data;
  std::int64_t total = 0;
  std::int64_t filtered = 0;
  std::int64_t grand_total = 0;
  std::int64_t grand_item = 0;
};

struct RingkasanPembelian {
  std::int64_t total_transaksi = 0;
  std::int64_t total_pengeluaran = 0;
  std::int64_t total_item = 0;
  std::int64_t rata_rata = 0;
};

Result<PembelianPage> get_purchase_page(Db& db, const PembelianListRequest& request);
Result<RingkasanPembelian> get_purchase_summary(Db& db, std::string_view date_start, std::string_view date_end);

// ---- JSON of the records, fields in order ------------------------------------------------

Json to_json(const PembelianDetailFull& r);
Json to_json(const PembelianDetailRow& r);
Json to_json(const SupplierPembelianRow& r);
Json to_json(const ProdukPembelianRow& r);
Json to_json(const SatuanPembelianRow& r);
Json to_json(const ProdukStok& r);
Json to_json(const PembelianPage& r);
Json to_json(const RingkasanPembelian& r);

// The thirteen purchase commands (the void is with the sale void).
std::span<const CommandRow> pembelian_commands();

}  // namespace orven::db
