// The product list's kept tables (see product_list.h).

#include "db/derived/product_list.h"

#include <fmt/format.h>

#include <string>

#include "db/derived/derived_data.h"

namespace orven::db {
namespace {

// The price key has no declared type, so it is kept exactly as the unit row
// holds it and sorts as the list's own key does.
constexpr std::string_view kProductListTables =
    "CREATE TABLE IF NOT EXISTS produk_satuan_kembar (id_produk INTEGER NOT NULL PRIMARY KEY) WITHOUT ROWID;"
    "CREATE TABLE IF NOT EXISTS urut_harga_produk (id_produk INTEGER PRIMARY KEY, is_active INTEGER, harga);"
    "CREATE INDEX IF NOT EXISTS idx_urut_harga_produk_aktif ON urut_harga_produk(is_active, harga);"
    "CREATE INDEX IF NOT EXISTS idx_urut_harga_produk ON urut_harga_produk(harga);"
    // A row here while a bulk rewrite runs: the triggers stand still until
    // the refill.
    "CREATE TABLE IF NOT EXISTS daftar_produk_jeda (x INTEGER);";

// The smallest conversion is MIN(konversi), NULLs aside, compared with "=" as
// the list's join compares it: a product whose conversions are all NULL has
// no row there.
constexpr std::string_view kProductListSharedOf =
    "DELETE FROM produk_satuan_kembar WHERE id_produk = {id};"
    "INSERT INTO produk_satuan_kembar (id_produk) SELECT {id} WHERE (SELECT COUNT(*) FROM data_produk_satuan u "
    "WHERE u.id_produk = {id} AND u.konversi = (SELECT MIN(d.konversi) FROM data_produk_satuan d "
    "WHERE d.id_produk = {id})) > 1;";

constexpr std::string_view kProductListSharedAll =
    "INSERT INTO produk_satuan_kembar (id_produk) SELECT u.id_produk FROM data_produk_satuan u "
    "JOIN (SELECT id_produk, MIN(konversi) AS m FROM data_produk_satuan GROUP BY id_produk) g "
    "ON g.id_produk = u.id_produk AND u.konversi = g.m GROUP BY u.id_produk HAVING COUNT(*) > 1";

constexpr std::string_view kProductListPriceOf =
    "DELETE FROM urut_harga_produk WHERE id_produk = {id};"
    "INSERT INTO urut_harga_produk (id_produk, is_active, harga) SELECT p.id_produk, p.is_active, {key} "
    "FROM data_produk p WHERE p.id_produk = {id};";

constexpr std::string_view kProductListPriceAll =
    "INSERT INTO urut_harga_produk (id_produk, is_active, harga) SELECT p.id_produk, p.is_active, {key} "
    "FROM data_produk p";

constexpr std::string_view kProductListPaused = "NOT EXISTS (SELECT 1 FROM daftar_produk_jeda)";

std::string product_list_shared_of(std::string_view id) {
  return fmt::format(fmt::runtime(kProductListSharedOf), fmt::arg("id", id));
}

std::string product_list_price_of(std::string_view id) {
  return fmt::format(fmt::runtime(kProductListPriceOf), fmt::arg("id", id), fmt::arg("key", kProductListPriceKey));
}

std::string product_list_trigger(std::string_view name, std::string_view event, std::string_view when,
                                 std::string_view body) {
  return fmt::format("CREATE TRIGGER IF NOT EXISTS {} AFTER {} FOR EACH ROW WHEN {}{} BEGIN {} END;", name, event,
                     kProductListPaused, when, body);
}

// A product's price key follows its id, its status and its units; whether
// its smallest conversion is shared follows its units only.
std::string product_list_triggers() {
  std::string unit_old = product_list_shared_of("OLD.id_produk") + product_list_price_of("OLD.id_produk");
  std::string unit_new = product_list_shared_of("NEW.id_produk") + product_list_price_of("NEW.id_produk");
  return product_list_trigger("daftar_produk_baru", "INSERT ON data_produk", "",
                              product_list_price_of("NEW.id_produk")) +
         product_list_trigger("daftar_produk_ubah", "UPDATE OF id_produk, is_active ON data_produk",
                              " AND (OLD.id_produk IS NOT NEW.id_produk OR OLD.is_active IS NOT NEW.is_active)",
                              product_list_price_of("OLD.id_produk") + product_list_price_of("NEW.id_produk")) +
         product_list_trigger("daftar_produk_hapus", "DELETE ON data_produk", "",
                              product_list_price_of("OLD.id_produk")) +
         product_list_trigger("daftar_produk_satuan_baru", "INSERT ON data_produk_satuan", "", unit_new) +
         product_list_trigger("daftar_produk_satuan_ubah",
                              "UPDATE OF id, id_produk, konversi, harga_jual ON data_produk_satuan",
                              " AND (OLD.id IS NOT NEW.id OR OLD.id_produk IS NOT NEW.id_produk "
                              "OR OLD.konversi IS NOT NEW.konversi OR OLD.harga_jual IS NOT NEW.harga_jual)",
                              unit_old + unit_new) +
         product_list_trigger("daftar_produk_satuan_hapus", "DELETE ON data_produk_satuan", "", unit_old);
}

}  // namespace

void ensure_product_list(Db& db) {
  bool fresh = derived_table_missing(db, "produk_satuan_kembar") || derived_table_missing(db, "urut_harga_produk");
  db.exec(kProductListTables);
  db.exec(product_list_triggers());
  bool paused = db.query("SELECT COUNT(*) FROM daftar_produk_jeda").single_int64() > 0;
  if (fresh || paused) refill_product_list(db);
}

void refill_product_list(Db& db) {
  db.exec("DELETE FROM produk_satuan_kembar; DELETE FROM urut_harga_produk; DELETE FROM daftar_produk_jeda;");
  db.exec(kProductListSharedAll);
  db.exec(fmt::format(fmt::runtime(kProductListPriceAll), fmt::arg("key", kProductListPriceKey)));
}

void clear_product_list(Db& db) {
  db.exec(
      "DELETE FROM produk_satuan_kembar; DELETE FROM urut_harga_produk; DELETE FROM daftar_produk_jeda; "
      "INSERT INTO daftar_produk_jeda (x) VALUES (1);");
}

}  // namespace orven::db
