// Posting a purchase: the checks the edit shares, and the one immediate
// transaction that writes the header, its due date and its lines.

#include <fmt/format.h>

#include <algorithm>

#include "db/audit_log.h"
#include "db/codec/unicode_text.h"
#include "db/kredit.h"
#include "db/pembelian.h"
#include "db/pembelian/purchase_internal.h"
#include "db/produk.h"
#include "db/store/money.h"
#include "db/stored_rules.h"
#include "db/text_rules.h"

namespace orven::db {
namespace {

constexpr std::size_t kNoFakturMaxChars = 60;
// A purchase line's figures, as check_line checks them and every stored line
// holds: its buying price is a unit's, within the product writer's bound, and
// at least 1; its conversion is the unit's.
constexpr StoredBound kPurchaseLineJumlah{"pembelian_detail", "jumlah", 1, 1'000'000};
constexpr StoredBound kPurchaseLineHargaBeli{"pembelian_detail", "harga_beli", 1, kMaxHarga};
constexpr StoredBound kPurchaseLineHargaJual{"pembelian_detail", "harga_jual_copy", 0, kMaxRupiah};
constexpr StoredBound kPurchaseLineSubtotal{"pembelian_detail", "subtotal", 0, kMaxRupiah};
constexpr StoredBound kPurchaseLineKonversi{"pembelian_detail", "konversi_copy", 1, kMaxKonversi};
// A purchase line's subtotal is its buying price times its quantity, as
// check_line checks it; the online edition's line may hold another, which
// the purchase's readers read as stored.
const std::string kPurchaseLineSubtotalHolds =
    fmt::format("subtotal = {}", saturated_product_sql("harga_beli", "jumlah"));
const StoredRowRule kPurchaseLineSubtotalOfPrice{
    "pembelian_detail", "subtotal", {"harga_beli", "jumlah", "subtotal"}, kPurchaseLineSubtotalHolds, true};
// A purchase's discount and payment, as check_purchase_header checks them.
constexpr StoredBound kPurchaseDiskon{"pembelian", "diskon", 0, kMaxRupiah};
constexpr StoredBound kPurchaseBayar{"pembelian", "bayar", 0, kMaxRupiah};

constexpr std::string_view kCountSupplier = "SELECT COUNT(*) FROM supplier WHERE id_supplier = ?1";
constexpr std::string_view kCountSameNumber =
    "SELECT COUNT(*) FROM pembelian WHERE LOWER(no_faktur) = LOWER(?1) AND id_pembelian != ?2";
constexpr std::string_view kPembelianPostingSelectUnit =
    "SELECT p.nama_produk, COALESCE(s.nama_satuan, ''), CAST(COALESCE(ps.konversi, 1) AS INTEGER) "
    "FROM data_produk_satuan ps JOIN data_produk p ON p.id_produk = ps.id_produk "
    "LEFT JOIN data_satuan s ON s.id_satuan = ps.id_satuan "
    "WHERE ps.id_produk = ?1 AND ps.id_satuan = ?2 ORDER BY ps.id LIMIT 1";
constexpr std::string_view kStoreDueDate = "UPDATE pembelian SET jatuh_tempo = ?1 WHERE id_pembelian = ?2";
constexpr std::string_view kPembelianPostingInsertHeader =
    "INSERT INTO pembelian (id_supplier, total_item, total_harga, no_faktur, diskon, bayar, status, is_synced, "
    "created_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, 'selesai', 0, datetime('now','localtime'), "
    "datetime('now','localtime'))";
constexpr std::string_view kSelectProductStock = "SELECT nama_produk, stok_dasar FROM data_produk WHERE id_produk = ?1";
constexpr std::string_view kSelectHead = "SELECT status, no_faktur FROM pembelian WHERE id_pembelian = ?1";

// Checks one requested line; prefix is "Item #{n} ({nama_produk})".
Result<PurchaseLine> check_line(Db& db, const PembelianDetailItem& item, const std::string& prefix,
                                StoredRowsReplaced& replaced) {
  auto refuse = [&](std::string_view problem) { return fail(fmt::format("{}: {}", prefix, problem)); };
  if (!kPurchaseLineJumlah.holds(item.qty)) return refuse("jumlah tidak valid");
  if (!kPurchaseLineHargaBeli.holds(item.harga_beli)) return refuse("harga beli tidak valid");
  if (kPurchaseLineHargaJual.below(item.harga_jual)) return refuse("harga jual tidak boleh negatif");
  if (kPurchaseLineHargaJual.above(item.harga_jual)) return refuse("harga jual tidak valid");
  // Below zero the subtotal is held by its product of price and quantity.
  if (kPurchaseLineSubtotal.above(item.subtotal)) return refuse("subtotal tidak valid");
  // A stored line the edit hands back as it was keeps its subtotal, one the
  // online edition stored apart from its price included; any other is priced anew.
  const bool unchanged = replaced.take(purchase_line_values(item)).has_value();
  if (std::int64_t value = 0;
      !unchanged && __builtin_mul_overflow(static_cast<std::int64_t>(item.qty), item.harga_beli, &value)) {
    return refuse("nilai terlalu besar");
  }
  if (!stored_row_rule_kept(db, kPurchaseLineSubtotalOfPrice,
                            {{"harga_beli", item.harga_beli},
                             {"jumlah", static_cast<std::int64_t>(item.qty)},
                             {"subtotal", item.subtotal}},
                            unchanged))
    return refuse("subtotal tidak sesuai harga beli × jumlah");

  auto q = db.query(kPembelianPostingSelectUnit);
  q.bind_all(item.id_produk, item.id_satuan);
  if (!q.step()) return refuse("produk/satuan tidak ditemukan (mungkin sudah dihapus)");
  PurchaseLine line;
  line.nama_produk = q.text(0);
  line.nama_satuan = q.text(1);
  line.konversi = std::max<std::int64_t>(q.int64(2), 1);
  line.id_produk = item.id_produk;
  line.id_satuan = item.id_satuan;
  line.qty = item.qty;
  if (__builtin_mul_overflow(static_cast<std::int64_t>(item.qty), line.konversi, &line.qty_dasar)) {
    return refuse("nilai terlalu besar");
  }
  line.harga_beli = item.harga_beli;
  line.harga_jual = item.harga_jual;
  line.subtotal = item.subtotal;
  return line;
}

}  // namespace

std::string purchase_not_found(std::int64_t id_pembelian) {
  return fmt::format("Pembelian #{} tidak ditemukan", id_pembelian);
}

namespace purchase {

std::optional<ProductStock> read_product_stock(Db& db, std::int64_t id_produk) {
  auto q = db.query(kSelectProductStock);
  q.bind_all(id_produk);
  if (!q.step()) return std::nullopt;
  return ProductStock{q.text(0), q.int64(1)};
}

Result<PurchaseHead> read_purchase_head(Db& db, std::int64_t id_pembelian) {
  auto q = db.query(kSelectHead);
  q.bind_all(id_pembelian);
  if (!q.step()) return fail(purchase_not_found(id_pembelian));
  return PurchaseHead{q.text(0), q.text(1)};
}

std::vector<StoredLine> read_stored_lines(Db& db, std::int64_t id_pembelian) {
  static const std::string sql = fmt::format(
      "SELECT id_produk, id_satuan, {} FROM pembelian_detail WHERE id_pembelian = ?1", stored_base_qty_sql());
  std::vector<StoredLine> lines;
  auto q = db.query(sql);
  q.bind_all(id_pembelian);
  while (q.step()) lines.push_back({q.int64(0), q.int64(1), q.int64(2)});
  return lines;
}

std::vector<std::pair<std::int64_t, std::int64_t>> quantity_per_product(const std::vector<StoredLine>& lines) {
  std::vector<std::pair<std::int64_t, std::int64_t>> sums;
  for (const StoredLine& l : lines) {
    auto it = std::find_if(sums.begin(), sums.end(), [&](const auto& s) { return s.first == l.id_produk; });
    if (it == sums.end()) it = sums.insert(sums.end(), {l.id_produk, 0});
    it->second = saturating_add(it->second, l.qty);
  }
  return sums;
}

void add_once(std::vector<std::int64_t>& ids, std::int64_t id) {
  if (std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
}

}  // namespace purchase

Result<std::string> check_invoice_number(std::string_view no_faktur) {
  std::string_view trimmed = trim_white_space(no_faktur);
  if (trimmed.empty()) return fail("No faktur wajib diisi");
  ORVEN_CHECK(refuse_nul(trimmed, "No faktur"));
  ORVEN_CHECK(check_name_chars(no_faktur, "No faktur"));
  if (char_count(trimmed) > kNoFakturMaxChars) return fail("No faktur maksimal 60 karakter");
  return std::string(trimmed);
}

Status check_purchase_header(Db& db, std::int64_t id_supplier, std::string_view no_faktur,
                             std::optional<std::int64_t> own_id, std::int64_t diskon, std::int64_t bayar,
                             std::size_t line_count) {
  if (kPurchaseDiskon.below(diskon) || kPurchaseBayar.below(bayar)) return fail("Diskon dan bayar tidak boleh negatif");
  if (kPurchaseDiskon.above(diskon)) return fail("Diskon tidak valid");
  if (kPurchaseBayar.above(bayar)) return fail("Bayar tidak valid");
  if (line_count == 0) return fail("Item pembelian kosong");
  if (line_count > kMaxPurchaseLines) {
    return fail(fmt::format("Terlalu banyak item dalam satu pembelian (maksimal {})", kMaxPurchaseLines));
  }
  if (db.query(kCountSupplier).bind_all(id_supplier).single_int64() == 0) {
    return fail("Supplier tidak ditemukan (mungkin sudah dihapus)");
  }
  if (db.query(kCountSameNumber).bind_all(no_faktur, own_id.value_or(-1)).single_int64() > 0) {
    return fail(fmt::format("No faktur {} sudah dipakai pembelian lain", no_faktur));
  }
  return ok();
}

std::vector<std::int64_t> purchase_line_values(const PembelianDetailItem& item) {
  return {item.id_produk, item.id_satuan, item.harga_beli, item.qty, item.subtotal};
}

Result<std::vector<PurchaseLine>> check_purchase_items(Db& db, std::span<const PembelianDetailItem> items,
                                                       StoredRowsReplaced replaced) {
  std::vector<PurchaseLine> lines;
  lines.reserve(items.size());
  for (std::size_t i = 0; i < items.size(); ++i) {
    ORVEN_TRY(PurchaseLine line,
              check_line(db, items[i], purchase::line_prefix(i + 1, items[i].nama_produk), replaced));
    lines.push_back(std::move(line));
  }
  return lines;
}

Status store_purchase_due_date(Db& db, std::int64_t id_pembelian, const std::optional<std::string>& jatuh_tempo) {
  std::optional<std::string> value;
  if (jatuh_tempo) {
    std::string_view trimmed = trim_white_space(*jatuh_tempo);
    if (!trimmed.empty()) {
      ORVEN_TRY(value, parse_date_ymd(trimmed, "Jatuh tempo"));
    }
  }
  // Always written, so an absent date clears a stored one.
  db.query(kStoreDueDate).bind_all(value, id_pembelian).run();
  return ok();
}

Result<std::int64_t> sum_purchase_subtotals(std::span<const PurchaseLine> lines) {
  std::int64_t total = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // Each line is bounded, their sum is not: the line that carries the total
    // (the payable's start) past the money bound is named, as a line past it
    // would be. Both addends are within the bound, so the sum cannot wrap.
    total += lines[i].subtotal;
    if (total > kMaxRupiah) {
      return fail(
          fmt::format("{}: total pembelian melewati batas", purchase::line_prefix(i + 1, lines[i].nama_produk)));
    }
  }
  return total;
}

Result<std::int64_t> create_purchase(Db& db, const PurchaseRequest& request, std::optional<std::int64_t> actor) {
  ORVEN_TRY(std::string no_faktur, check_invoice_number(request.no_faktur));
  return db_errors_as_failure([&]() -> Result<std::int64_t> {
    // The write lock comes before the number check, so two postings cannot
    // both find the same number free.
    Transaction txn(db, Transaction::Mode::Immediate);
    ORVEN_CHECK(check_purchase_header(db, request.id_supplier, no_faktur, std::nullopt, request.diskon, request.bayar,
                                      request.items.size()));
    ORVEN_TRY(std::vector<PurchaseLine> lines, check_purchase_items(db, request.items, StoredRowsReplaced{}));
    ORVEN_TRY(std::int64_t total, sum_purchase_subtotals(lines));
    db.query(kPembelianPostingInsertHeader)
        .bind_all(request.id_supplier, static_cast<std::int64_t>(lines.size()), total, no_faktur, request.diskon,
                  request.bayar)
        .run();
    std::int64_t id = db.last_insert_id();
    ORVEN_CHECK(store_purchase_due_date(db, id, request.jatuh_tempo));
    ORVEN_CHECK(write_purchase_lines(db, id, no_faktur, lines, actor, "pembelian"));
    if (actor) {
      write_audit_log(db, *actor, "pembelian.create", "pembelian", id,
                      Json{{"no_faktur", no_faktur}, {"items", lines.size()}, {"total", total}});
    }
    txn.commit();
    return id;
  });
}

void add_pembelian_stored_rules(StoredRules& rules) {
  rules.texts.push_back({"pembelian", "no_faktur", [](std::string_view text, std::string_view) {
                           return stored_status(check_invoice_number(text));
                         }});
  // The names a purchase line keeps are the product's and the unit's, as their writers checked them.
  rules.texts.push_back({"pembelian_detail", "nama_produk_copy", check_name_chars});
  rules.texts.push_back({"pembelian_detail", "nama_satuan_copy", check_name_chars});
  for (const StoredBound& bound : {kPurchaseLineJumlah, kPurchaseLineHargaBeli, kPurchaseLineHargaJual,
                                   kPurchaseLineSubtotal, kPurchaseLineKonversi, kPurchaseDiskon, kPurchaseBayar})
    rules.bounds.push_back(bound);
  rules.rows.push_back(kPurchaseLineSubtotalOfPrice);
  // A purchase names its supplier, as check_purchase_header finds it; a
  // supplier with purchases is not deleted. Its lines name it, their products
  // and units, none of which is deleted while a line names it.
  rules.links.push_back({"pembelian", "id_supplier", StoredLinkKind::Exists, "supplier", "id_supplier"});
  rules.links.push_back({"pembelian", "voided_by", StoredLinkKind::Outlived});
  rules.links.push_back({"pembelian_detail", "id_pembelian", StoredLinkKind::Exists, "pembelian", "id_pembelian"});
  rules.links.push_back({"pembelian_detail", "id_produk", StoredLinkKind::Exists, "data_produk", "id_produk"});
  rules.links.push_back({"pembelian_detail", "id_satuan", StoredLinkKind::Exists, "data_satuan", "id_satuan"});
  for (std::string_view table : {"pembelian", "pembelian_detail"})
    rules.links.push_back({table, "device_id", StoredLinkKind::Outside});
  rules.declare("pembelian", StoredForm::Key, {"id_pembelian"});
  rules.declare("pembelian", StoredForm::Figure, {"total_item", "total_harga"});
  rules.declare("pembelian", StoredForm::Flag, {"is_synced"});
  rules.declare("pembelian", StoredForm::Set, {"status"}, {"selesai", "void"});
  rules.declare("pembelian", StoredForm::Time, {"created_at", "updated_at", "synced_at", "voided_at"});
  rules.declare("pembelian", StoredForm::Date, {"jatuh_tempo"});
  rules.declare("pembelian", StoredForm::Free, {"void_reason"});
  rules.declare("pembelian_detail", StoredForm::Key, {"id_pembelian_detail"});
  rules.declare("pembelian_detail", StoredForm::Figure, {"harga_copy"});
  rules.declare("pembelian_detail", StoredForm::Flag, {"is_synced"});
  rules.declare("pembelian_detail", StoredForm::Time, {"created_at", "updated_at", "synced_at"});
}

}  // namespace orven::db
