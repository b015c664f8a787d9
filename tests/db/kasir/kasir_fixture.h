/*
 * Sets up one application per test and opens db_ on its data, so tests write rows with SQL and
 * read them back through named commands. run expects the command to succeed and hands back its
 * reply, while refusal expects it to fail and hands back the error text. names and rows turn
 * replies and tables into strings that are easy to compare.
 */
#pragma once
// A data folder with the units PCS (1), PAK (2) and DUS (3) and a writer of
// products with their units, for the counter's lookup commands.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "db/kasir.h"
#include "test_support/app_fixture.h"
#include "test_support/test_db.h"

namespace orven::test {

// Trailing values may be left out: {1, 1} is unit 1 with konversi 1, a NULL barcode and both
// prices 0.
struct KasirUnit {
  KasirUnit(std::int64_t id_satuan, std::int64_t konversi, std::optional<std::string> barcode = std::nullopt,
            std::int64_t harga_jual = 0, std::int64_t harga_beli = 0)
      : id_satuan(id_satuan),
        konversi(konversi),
        barcode(std::move(barcode)),
        harga_jual(harga_jual),
        harga_beli(harga_beli) {}
  std::int64_t id_satuan;
  std::int64_t konversi;
  std::optional<std::string> barcode;
  std::int64_t harga_jual;
  std::int64_t harga_beli;
};

class KasirTest : public ::testing::Test {
 protected:
  KasirTest() : db_(app_.open()) {
    // Unit 1 and category 1 are not inserted here; product() and the tests count on a new database
    // having them.
    db_.exec("INSERT INTO data_satuan (id_satuan, nama_satuan, urutan) VALUES (2, 'PAK', 2), (3, 'DUS', 3)");
  }

  // A product in category 1 with its units; answers its id.
  std::int64_t product(const std::string& kode, const std::string& nama, std::int64_t stok,
                       const std::vector<KasirUnit>& units, bool active = true) {
    db_.query(
           "INSERT INTO data_produk (id_kategori, kode_produk, nama_produk, stok_dasar, merk, is_active) "
           "VALUES (1, ?1, ?2, ?3, NULL, ?4)")
        .bind_all(kode, nama, stok, active)
        .run();
    // Read before the units go in, because their inserts change the connection's last id.
    std::int64_t id = db_.last_insert_id();
    for (const KasirUnit& u : units) {
      db_.query(
             "INSERT INTO data_produk_satuan (id_produk, id_satuan, kode_produk, harga_jual, harga_beli, konversi) "
             "VALUES (?1, ?2, ?3, ?4, ?5, ?6)")
          .bind_all(id, u.id_satuan, u.barcode, u.harga_jual, u.harga_beli, u.konversi)
          .run();
    }
    return id;
  }

  Json run(std::string_view name, const Json& args) {
    auto r = app_.run(name, args);
    EXPECT_TRUE(r) << name << ": " << (r ? "" : r.error());
    // A failed command marks the test failed but returns null, so the caller's next lines still
    // run.
    return r ? *r : Json();
  }
  std::string refusal(std::string_view name, const Json& args) {
    auto r = app_.run(name, args);
    EXPECT_FALSE(r) << name << " answered " << (r ? r->dump() : "");
    return r ? std::string() : r.error();
  }

  // "nama_produk/nama_satuan" of each row, in reply order.
  static std::vector<std::string> names(const Json& rows) {
    std::vector<std::string> out;
    for (const Json& r : rows) {
      out.push_back(r["nama_produk"].get<std::string>() + "/" +
                    (r["nama_satuan"].is_null() ? "null" : r["nama_satuan"].get<std::string>()));
    }
    return out;
  }

  std::vector<std::string> rows(const std::string& sql) { return dump_rows(db_, sql); }

  // Declared before db_, which is opened from it and must be closed first.
  AppFixture app_;
  db::Db db_;
};

}  // namespace orven::test
