#pragma once
// The products fixture (units PCS, BOX and PAK, the category "Sembako") with
// builders of stock rows: products by SQL and movement rows of any date.

#include <optional>
#include <string>
#include <vector>

#include "base/json.h"
#include "db/produk/produk_fixture.h"

namespace orven::test {

class StokTest : public ProdukTest {
 protected:
  StokTest() = default;
  explicit StokTest(const PreparedDataFolder& prepared) : ProdukTest(prepared) {}

  Result<Json> run(std::string_view name, const Json& args) { return fixture_.run(name, args); }

  // A product in "Sembako" with a PCS unit unless told otherwise.
  std::int64_t product(const std::string& kode, const std::string& nama, std::int64_t stok,
                       std::vector<UnitPrices> units = {UnitPrices{}}) {
    std::int64_t id = test::add_product(db_, kode, nama, stok, units);
    db_.query("UPDATE data_produk SET id_kategori = 1 WHERE id_produk = ?1").bind_all(id).run();
    return id;
  }

  void movement(const std::string& table, std::int64_t id_produk, std::int64_t qty, const std::string& tanggal,
                std::optional<std::string> sumber = "pembelian", std::optional<std::string> ref = std::nullopt) {
    db_.query_uncached("INSERT INTO " + table +
                       " (id_produk, qty, sumber, no_referensi, tanggal) VALUES (?1, ?2, ?3, ?4, ?5)")
        .bind_all(id_produk, qty, sumber, ref, tanggal)
        .run();
  }
};

}  // namespace orven::test
