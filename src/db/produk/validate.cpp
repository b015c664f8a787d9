// Product validation: the checks every create and edit passes, in their order,
// and the test that no other product holds one of its codes.

#include <fmt/format.h>

#include <cmath>
#include <map>
#include <set>

#include "db/codec/unicode_text.h"
#include "db/master_data.h"
#include "db/member.h"
#include "db/produk.h"
#include "db/store/money.h"
#include "db/stored_rules.h"
#include "db/text_rules.h"

namespace orven::db {
namespace {

constexpr std::size_t kMaxCodeChars = 50;
constexpr std::size_t kMaxNamaChars = 150;
constexpr std::size_t kMaxMerkChars = 100;

// A unit's figures, as validate_unit checks them and every stored unit holds.
// An older unit without a conversion is read as 1.
constexpr StoredBound kUnitKonversi{"data_produk_satuan", "konversi", 1, kMaxKonversi, true};
constexpr StoredBound kUnitHargaBeli{"data_produk_satuan", "harga_beli", 0, kMaxHarga};
constexpr StoredBound kUnitHargaJual{"data_produk_satuan", "harga_jual", 0, kMaxHarga};
constexpr StoredBound kUnitDiskon{"data_produk_satuan", "diskon", 0, 100};
// A product's units, as validate_product_input counts them and every stored
// product's units hold: one to ten units, each unit of measure once, and one
// base unit (an older unit without a conversion is read as 1).
const StoredGroupRule kUnitsOfProduct{
    "data_produk_satuan", "id_produk", {"id_produk"}, 1, static_cast<std::int64_t>(kMaxUnitsPerProduct)};
const StoredGroupRule kUnitOncePerProduct{"data_produk_satuan", "id_satuan", {"id_produk", "id_satuan"}, 1, 1};
const StoredGroupRule kBaseUnitOfProduct{"data_produk_satuan",        "konversi",  {"id_produk"}, 1, 1,
                                         "COALESCE(konversi, 1) = 1", {"konversi"}};

constexpr std::string_view kSelectUnitName = "SELECT nama_satuan FROM data_satuan WHERE id_satuan = ?1";
// The category of the products stored without one.
constexpr std::string_view kMakeUmumWhenNeeded =
    "INSERT INTO kategori (nama_kategori, slug, urutan) SELECT 'Umum', 'umum', 0 "
    "WHERE EXISTS (SELECT 1 FROM data_produk WHERE id_kategori IS NULL) "
    "AND NOT EXISTS (SELECT 1 FROM kategori WHERE nama_kategori = 'Umum' COLLATE NOCASE)";
constexpr std::string_view kIntoUmum =
    "UPDATE data_produk SET id_kategori = (SELECT id_kategori FROM kategori WHERE nama_kategori = 'Umum' COLLATE "
    "NOCASE ORDER BY rowid LIMIT 1) WHERE id_kategori IS NULL";
constexpr std::string_view kCountKategori = "SELECT COUNT(*) FROM kategori WHERE id_kategori = ?1";

bool is_product_code_char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
         c == '.' || c == '/';
}

// The code as the user gave it when it is theirs already, else after the format
// check (which takes ASCII only). A code the product holds is kept only
// without a character that hides or reorders it on screen or in a file.
Result<std::string> owned_or_formatted(std::string_view trimmed, std::string_view label, const OwnedCodeTest& owned) {
  if (owned && owned(trimmed)) {
    ORVEN_CHECK(check_code_chars(trimmed, label));
    return std::string(trimmed);
  }
  return check_code_format(trimmed, label);
}

// Two decimals, halves away from zero.
double round_diskon(double value) { return std::round(value * 100.0) / 100.0; }

Result<NormalizedUnit> validate_unit(Db& db, const ProdukSatuanInput& row, std::size_t number,
                                     std::map<std::int64_t, std::int64_t>& seen_units,
                                     std::set<std::string>& seen_barcodes, const OwnedCodeTest& owned) {
  std::optional<std::string> name = load_unit_name(db, row.id_satuan);
  if (!name) return fail(fmt::format("Satuan pada baris {} tidak ditemukan", number));
  if (kUnitOncePerProduct.above(++seen_units[row.id_satuan]))
    return fail(fmt::format("Satuan \"{}\" dipilih lebih dari satu kali", *name));
  if (!kUnitKonversi.holds(row.konversi))
    return fail(
        fmt::format("Konversi satuan \"{}\" harus bilangan bulat {}–{}", *name, kUnitKonversi.low, kUnitKonversi.high));
  if (!kUnitHargaBeli.holds(row.harga_beli)) return fail(fmt::format("Harga beli satuan \"{}\" tidak valid", *name));
  if (!kUnitHargaJual.holds(row.harga_jual)) return fail(fmt::format("Harga jual satuan \"{}\" tidak valid", *name));
  double diskon = row.diskon.value_or(0.0);
  if (!kUnitDiskon.holds_number(diskon))
    return fail(fmt::format("Diskon satuan \"{}\" harus antara 0 dan 100 persen", *name));

  NormalizedUnit unit;
  unit.id = row.id;
  if (row.kode_produk) {
    std::string_view trimmed = trim_white_space(*row.kode_produk);
    if (!trimmed.empty()) {
      ORVEN_TRY(std::string barcode, owned_or_formatted(trimmed, "Barcode", owned));
      if (!seen_barcodes.insert(to_lower(barcode)).second)
        return fail(fmt::format("Barcode \"{}\" dipakai lebih dari satu satuan", barcode));
      unit.kode_produk = std::move(barcode);
    }
  }
  unit.id_satuan = row.id_satuan;
  unit.harga_beli = row.harga_beli;
  unit.harga_jual = row.harga_jual;
  unit.konversi = row.konversi;
  unit.diskon = round_diskon(diskon);
  return unit;
}

}  // namespace

Result<std::string> check_code_format(std::string_view text, std::string_view label) {
  std::string_view trimmed = trim_white_space(text);
  // The length first: a long code with a space gets the length message.
  if (char_count(trimmed) > kMaxCodeChars) return fail(fmt::format("{} maksimal {} karakter", label, kMaxCodeChars));
  for (char c : trimmed) {
    if (!is_product_code_char(c)) {
      return fail(fmt::format(
          "{} hanya boleh berisi huruf, angka, strip, garis bawah, titik, atau garis miring (tanpa spasi)", label));
    }
  }
  return std::string(trimmed);
}

std::optional<std::string> load_unit_name(Db& db, std::int64_t id_satuan) {
  return db.query(kSelectUnitName).bind_all(id_satuan).first_text();
}

std::int64_t place_products_without_category(Db& db) {
  db.query_uncached(kMakeUmumWhenNeeded).run();
  return db.query_uncached(kIntoUmum).run();
}

std::string map_product_write_error(const DbError& error) {
  std::string_view text = error.what();
  if (text.find("UNIQUE") != std::string_view::npos && text.find("kode_produk") != std::string_view::npos)
    return "Kode produk sudah dipakai produk lain";
  return std::string(text);
}

Result<NormalizedProduct> validate_product_input(Db& db, const ProdukInput& input, const OwnedCodeTest& owned,
                                                 bool stored_without_units) {
  return db_errors_as_failure([&]() -> Result<NormalizedProduct> {
    NormalizedProduct product;
    ORVEN_TRY(product.nama_produk, require_name(input.nama_produk, "Nama produk", kMaxNamaChars));
    ORVEN_TRY(product.merk, optional_name(input.merk, "Merk", kMaxMerkChars));

    std::string_view kode = trim_white_space(input.kode_produk);
    if (kode.empty()) return fail("Kode produk wajib diisi");
    ORVEN_TRY(product.kode_produk, owned_or_formatted(kode, "Kode produk", owned));

    if (input.id_kategori < 1) return fail("Kategori wajib dipilih");
    if (db.query(kCountKategori).bind_all(input.id_kategori).single_int64() == 0)
      return fail("Kategori tidak ditemukan");
    product.id_kategori = input.id_kategori;

    auto units = static_cast<std::int64_t>(input.satuan.size());
    if (kUnitsOfProduct.short_of(units, units, stored_without_units))
      return fail("Produk wajib memiliki minimal satu satuan (satuan dasar)");
    if (kUnitsOfProduct.above(units)) return fail(fmt::format("Maksimal {} satuan per produk", kUnitsOfProduct.high));

    std::map<std::int64_t, std::int64_t> seen_units;
    std::set<std::string> seen_barcodes;
    for (std::size_t i = 0; i < input.satuan.size(); ++i) {
      ORVEN_TRY(NormalizedUnit unit, validate_unit(db, input.satuan[i], i + 1, seen_units, seen_barcodes, owned));
      product.satuan.push_back(std::move(unit));
    }

    std::int64_t base_units = 0;
    for (const NormalizedUnit& unit : product.satuan)
      base_units += stored_condition_holds(db, kBaseUnitOfProduct.counted, {{"konversi", unit.konversi}}) ? 1 : 0;
    if (kBaseUnitOfProduct.short_of(base_units, units, stored_without_units))
      return fail("Wajib ada satuan dasar (konversi = 1)");
    if (kBaseUnitOfProduct.above(base_units)) return fail("Hanya boleh ada satu satuan dasar (konversi = 1)");

    product.is_active = input.is_active;
    return product;
  });
}

Status check_product_codes_free(Db& db, std::int64_t exclude_id, const NormalizedProduct& product) {
  return db_errors_as_failure([&]() -> Status {
    std::vector<std::string_view> texts{product.kode_produk};
    for (const NormalizedUnit& unit : product.satuan) {
      if (unit.kode_produk) texts.push_back(*unit.kode_produk);
    }
    // A barcode equal to the product's own code is looked up once.
    std::set<std::string> tested;
    for (std::string_view text : texts) {
      if (!tested.insert(to_lower(text)).second) continue;
      if (auto owner = find_code_owner(db, text, exclude_id))
        return fail(fmt::format("Kode/barcode \"{}\" sudah dipakai produk \"{}\"", text, *owner));
    }
    return ok();
  });
}

void add_produk_stored_rules(StoredRules& rules) {
  rules.texts.push_back({"data_produk", "kode_produk",
                         [](std::string_view text, std::string_view label) -> Status {
                           // A code the product holds is kept as it is on every edit: only its
                           // characters are judged, once it shows something.
                           std::string_view kode = trim_white_space(text);
                           if (kode.empty()) return fail(fmt::format("{} wajib diisi", label));
                           return check_code_chars(kode, label);
                         },
                         false});
  rules.texts.push_back({"data_produk", "nama_produk",
                         [](std::string_view text, std::string_view label) {
                           return stored_status(require_name(text, label, kMaxNamaChars));
                         },
                         false});
  rules.texts.push_back({"data_produk", "merk", [](std::string_view text, std::string_view label) {
                           return stored_status(optional_name(std::string(text), label, kMaxMerkChars));
                         }});
  rules.texts.push_back({"data_produk_satuan", "kode_produk", [](std::string_view text, std::string_view label) {
                           return check_code_chars(trim_white_space(text), label);
                         }});
  for (const StoredBound& bound : {kUnitHargaBeli, kUnitHargaJual, kUnitKonversi, kUnitDiskon})
    rules.bounds.push_back(bound);
  for (const StoredGroupRule& group : {kUnitsOfProduct, kUnitOncePerProduct, kBaseUnitOfProduct})
    rules.groups.push_back(group);
  // One space of codes and barcodes: find_code_owner's.
  rules.codes.push_back(
      {{{"data_produk", "kode_produk", "id_produk"}, {"data_produk_satuan", "kode_produk", "id_produk"}}});
  // A product's category, as validate_product_input finds it; none in a file
  // of the online edition, which both roads put into 'Umum'
  // (place_products_without_category). A category with products is not
  // deleted.
  rules.links.push_back(
      {"data_produk", "id_kategori", StoredLinkKind::Exists, "kategori", "id_kategori", "", "c.id_kategori IS NULL"});
  // A unit names its product and its unit of measure, which is not deleted while a product holds it.
  rules.links.push_back({"data_produk_satuan", "id_produk", StoredLinkKind::Exists, "data_produk", "id_produk"});
  rules.links.push_back({"data_produk_satuan", "id_satuan", StoredLinkKind::Exists, "data_satuan", "id_satuan"});
  // A price's history goes with its product; its unit of measure may be
  // deleted once no product holds it; an account with such history is not
  // deleted (none: a change no account made); the document it came from is
  // named as it was then.
  for (std::string_view table : {"audit_harga_beli", "audit_harga_jual"}) {
    rules.links.push_back({table, "id_produk", StoredLinkKind::Exists, "data_produk", "id_produk"});
    rules.links.push_back({table, "id_satuan", StoredLinkKind::Outlived});
    rules.links.push_back(
        {table, "user_id", StoredLinkKind::Exists, "users", "id", "", "c.user_id IS NULL OR c.user_id = 0"});
  }
  rules.links.push_back({"audit_harga_beli", "no_referensi", StoredLinkKind::Outlived});
  rules.declare("data_produk", StoredForm::Key, {"id_produk"});
  rules.declare("data_produk", StoredForm::Figure, {"stok_dasar"});
  rules.declare("data_produk", StoredForm::Free, {"foto"});  // a name the photo writer gave
  rules.declare("data_produk", StoredForm::Flag, {"is_active"});
  rules.declare("data_produk", StoredForm::Time, {"created_at", "updated_at"});
  rules.declare("data_produk_satuan", StoredForm::Key, {"id"});
  rules.declare("data_produk_satuan", StoredForm::Time, {"created_at", "updated_at"});
  // A price's history names where the change came from, as it was then.
  for (std::string_view table : {"audit_harga_beli", "audit_harga_jual"}) {
    rules.declare(table, StoredForm::Key, {"id"});
    rules.declare(table, StoredForm::Figure, {"harga_lama", "harga_baru"});
    rules.declare(table, StoredForm::Free, {"sumber"});
    rules.declare(table, StoredForm::Time, {"created_at", "updated_at"});
  }
}

}  // namespace orven::db
