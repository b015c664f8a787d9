// Product edit: the unit rows matched by id, the guards that keep documents'
// units meaningful, and the price-change audit. Stock is never touched.

#include <fmt/format.h>

#include <map>
#include <set>

#include "db/audit_log.h"
#include "db/codec/unicode_text.h"
#include "db/master_data.h"
#include "db/produk.h"
#include "db/produk/produk_internal.h"
#include "db/user.h"

namespace orven::db {
namespace {

// Rewrites one product from a submitted form, treating the submitted unit list as the complete new
// set: a stored row the form leaves out is deleted. The stored code, name and units are loaded
// first, because validation, the guards and the audit all compare against them. Every refusal by
// validation or a guard comes before the savepoint opens. Inside it the product row is written,
// then units are removed, updated or inserted, and the audit entries come last, before the
// release.
constexpr std::string_view kProdukUpdateSelectProduct =
    "SELECT kode_produk, nama_produk FROM data_produk WHERE id_produk = ?1";
// A null price reads as 0 and a null conversion as 1, so a form that sends conversion 1 for such a
// row does not count as re-converting it.
constexpr std::string_view kSelectStoredUnits =
    "SELECT id, id_satuan, kode_produk, COALESCE(harga_beli, 0), COALESCE(harga_jual, 0),\n"
    "COALESCE(konversi, 1)\n"
    "FROM data_produk_satuan WHERE id_produk = ?1 ORDER BY konversi ASC, id ASC";
// A null ?5 keeps the stored active flag, so a form without the flag cannot switch the product on
// or off.
constexpr std::string_view kUpdateProduct =
    "UPDATE data_produk\n"
    "SET id_kategori = ?1, kode_produk = ?2, nama_produk = ?3, merk = ?4,\n"
    "is_active = COALESCE(?5, is_active), updated_at = datetime('now','localtime')\n"
    "WHERE id_produk = ?6";
constexpr std::string_view kDeleteUnit = "DELETE FROM data_produk_satuan WHERE id = ?1";
// The row is found by its id alone, not by product; match_input_rows must have confirmed
// beforehand that the id belongs to the product being edited.
constexpr std::string_view kUpdateUnit =
    "UPDATE data_produk_satuan\n"
    "SET id_satuan = ?1, kode_produk = ?2, harga_beli = ?3, harga_jual = ?4,\n"
    "konversi = ?5, diskon = ?6, updated_at = datetime('now','localtime')\n"
    "WHERE id = ?7";

// The four counts take product and unit in the same parameter order, which lets count_pair run any
// of them.
constexpr std::string_view kCountSaleLines =
    "SELECT COUNT(*) FROM penjualan_detail WHERE id_produk = ?1 AND id_satuan = ?2";
constexpr std::string_view kCountPurchaseLines =
    "SELECT COUNT(*) FROM pembelian_detail WHERE id_produk = ?1 AND id_satuan = ?2";
constexpr std::string_view kCountPromoRules =
    "SELECT COUNT(*) FROM promo_rules WHERE id_produk = ?1 AND id_satuan = ?2";
constexpr std::string_view kCountPromoBonuses =
    "SELECT COUNT(*) FROM promo_bonuses WHERE id_produk = ?1 AND id_satuan = ?2";

// A unit row as it stood before the edit. The guards compare against it, and its prices become the
// old side of the price audit.
struct StoredUnit {
  std::int64_t id = 0;
  std::int64_t id_satuan = 0;
  std::optional<std::string> kode_produk;
  std::int64_t harga_beli = 0;
  std::int64_t harga_jual = 0;
  std::int64_t konversi = 1;
};

// The rows come in order of conversion, then id, which also decides which blocked unit
// guard_stored_units reports first.
std::vector<StoredUnit> load_stored_units(Db& db, std::int64_t id_produk) {
  std::vector<StoredUnit> units;
  auto q = db.query(kSelectStoredUnits);
  q.bind_all(id_produk);
  while (q.step()) units.push_back({q.int64(0), q.int64(1), q.opt_text(2), q.int64(3), q.int64(4), q.int64(5)});
  return units;
}

std::int64_t count_pair(Db& db, std::string_view sql, std::int64_t id_produk, std::int64_t id_satuan) {
  return db.query(sql).bind_all(id_produk, id_satuan).single_int64();
}

// Every input row id must be one of this product's rows, and only once.
Status match_input_rows(const NormalizedProduct& product, const std::map<std::int64_t, const StoredUnit*>& stored) {
  std::set<std::int64_t> seen;
  // Rows without an id are new units and pass. Without these checks a foreign id would reach the
  // update, and a repeated id would write one row twice.
  for (const NormalizedUnit& unit : product.satuan) {
    if (!unit.id) continue;
    if (!stored.contains(*unit.id))
      return fail("Data satuan tidak sinkron dengan database. Muat ulang halaman lalu coba lagi.");
    if (!seen.insert(*unit.id).second) return fail("Baris satuan ganda pada permintaan");
  }
  return ok();
}

// Refuses removing, replacing or re-converting a stored unit that documents use.
Status guard_stored_units(Db& db, std::int64_t id_produk, const std::vector<StoredUnit>& stored,
                          const NormalizedProduct& product) {
  // Usage is counted only for a unit that is missing or changed, so an edit of prices or discounts
  // alone runs no count.
  for (const StoredUnit& old : stored) {
    std::string name = load_unit_name(db, old.id_satuan).value_or("?");
    const NormalizedUnit* match = nullptr;
    for (const NormalizedUnit& unit : product.satuan) {
      // An input row without an id never equals a stored id. match_input_rows has already refused
      // repeated ids, so at most one row matches.
      if (unit.id == old.id) match = &unit;
    }
    if (!match) {
      std::string usage = format_unit_usage(count_unit_usage(db, id_produk, old.id_satuan));
      if (!usage.empty())
        return fail(
            fmt::format("Satuan \"{}\" tidak bisa dihapus dari produk karena sudah dipakai ({}).", name, usage));
    } else if (match->id_satuan != old.id_satuan) {
      std::string usage = format_unit_usage(count_unit_usage(db, id_produk, old.id_satuan));
      if (!usage.empty()) {
        return fail(fmt::format(
            "Satuan \"{}\" tidak bisa diganti karena sudah dipakai ({}). Tambahkan satuan baru sebagai gantinya.", name,
            usage));
      }
    } else if (match->konversi != old.konversi) {
      // A unit with two promo rules and no sale or purchase lines may go from conversion 12 to 24,
      // yet may not be removed or replaced.
      UnitUsage usage = count_unit_usage(db, id_produk, old.id_satuan);
      // Promotions name a unit, not a quantity of base units: only documents block a new conversion.
      std::string documents = format_unit_usage({usage.penjualan, usage.pembelian, 0, 0});
      if (!documents.empty()) {
        return fail(fmt::format(
            "Konversi satuan \"{}\" tidak bisa diubah karena sudah dipakai transaksi ({}). Tambahkan satuan baru bila "
            "perlu.",
            name, documents));
      }
    }
  }
  return ok();
}

}  // namespace

UnitUsage count_unit_usage(Db& db, std::int64_t id_produk, std::int64_t id_satuan) {
  UnitUsage usage;
  usage.penjualan = count_pair(db, kCountSaleLines, id_produk, id_satuan);
  usage.pembelian = count_pair(db, kCountPurchaseLines, id_produk, id_satuan);
  usage.promo_rules = count_pair(db, kCountPromoRules, id_produk, id_satuan);
  usage.promo_bonuses = count_pair(db, kCountPromoBonuses, id_produk, id_satuan);
  return usage;
}

// An empty result means unused; guard_stored_units relies on that to let a change through.
std::string format_unit_usage(const UnitUsage& usage) {
  const UsageItem items[] = {{usage.penjualan, "baris penjualan"},
                             {usage.pembelian, "baris pembelian"},
                             {usage.promo_rules, "aturan promo"},
                             {usage.promo_bonuses, "bonus promo"}};
  return format_usage_list(items);
}

Status update_product(Db& db, std::int64_t actor_id, std::int64_t id_produk, const ProdukInput& input) {
  return db_errors_as_failure([&]() -> Status {
    ORVEN_CHECK(require_admin(db, actor_id));
    // Kept for the audit entry, since the update below overwrites both.
    std::string old_kode, old_nama;
    {
      auto q = db.query(kProdukUpdateSelectProduct);
      q.bind_all(id_produk);
      if (!q.step()) return fail(kProdukNotFound);
      old_kode = q.text(0);
      old_nama = q.text(1);
    }
    std::vector<StoredUnit> stored = load_stored_units(db, id_produk);
    // The pointers lead into the stored vector, which must not grow or be reassigned while this
    // map is in use.
    std::map<std::int64_t, const StoredUnit*> stored_by_id;
    // Codes the product already holds, in lower case, skip the format check in validation. The set
    // mixes product code and barcodes, so a held code may also move from one unit to another.
    std::set<std::string> owned_codes{to_lower(old_kode)};
    for (const StoredUnit& unit : stored) {
      stored_by_id[unit.id] = &unit;
      if (unit.kode_produk) owned_codes.insert(to_lower(*unit.kode_produk));
    }
    auto owned = [&](std::string_view code) { return owned_codes.contains(to_lower(code)); };

    // Passing stored.empty() tells the unit-count and base-unit checks that the product had no
    // units before this edit.
    ORVEN_TRY(NormalizedProduct product, validate_product_input(db, input, owned, stored.empty()));
    ORVEN_CHECK(check_product_codes_free(db, id_produk, product));
    ORVEN_CHECK(match_input_rows(product, stored_by_id));
    ORVEN_CHECK(guard_stored_units(db, id_produk, stored, product));

    Savepoint savepoint(db);
    // Only the product row's write gets the duplicate-code message; a DbError from a later
    // statement goes to db_errors_as_failure.
    try {
      db.query(kUpdateProduct)
          .bind_all(product.id_kategori, product.kode_produk, product.nama_produk, product.merk, product.is_active,
                    id_produk)
          .run();
    } catch (const DbError& e) {
      return fail(map_product_write_error(e));
    }
    std::set<std::int64_t> kept;
    for (const NormalizedUnit& unit : product.satuan) {
      if (unit.id) kept.insert(*unit.id);
    }
    // Removal comes before the updates and inserts, so a barcode on a dropped row is no longer in
    // the table when another row takes it.
    for (const StoredUnit& old : stored) {
      if (!kept.contains(old.id)) db.query(kDeleteUnit).bind_all(old.id).run();
    }
    for (const NormalizedUnit& unit : product.satuan) {
      // A new unit keeps these zeros: with prices 5000 and 6500 it is handed to the audit as 0 to
      // 5000 and 0 to 6500.
      std::int64_t old_beli = 0, old_jual = 0;
      if (unit.id) {
        // The id is present because match_input_rows passed, and the prices are those loaded
        // before the update.
        const StoredUnit& old = *stored_by_id.at(*unit.id);
        db.query(kUpdateUnit)
            .bind_all(unit.id_satuan, unit.kode_produk, unit.harga_beli, unit.harga_jual, unit.konversi, unit.diskon,
                      *unit.id)
            .run();
        old_beli = old.harga_beli;
        old_jual = old.harga_jual;
      } else {
        insert_unit_row(db, id_produk, unit);
      }
      ORVEN_CHECK(write_price_audit(db, id_produk, unit.id_satuan, old_beli, unit.harga_beli, old_jual, unit.harga_jual,
                                    actor_id, product.kode_produk));
    }
    write_audit_log(db, actor_id, "produk.update", "data_produk", id_produk,
                    Json{{"kode_lama", old_kode},
                         {"kode", product.kode_produk},
                         {"nama_lama", old_nama},
                         {"nama", product.nama_produk},
                         {"satuan", product.satuan.size()}});
    // Reached only when every write and price audit succeeded; a failure above returns without
    // releasing.
    savepoint.release();
    return ok();
  });
}

}  // namespace orven::db
