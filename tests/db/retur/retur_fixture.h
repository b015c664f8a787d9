#pragma once
// The sale fixture with what changing a finished sale adds: the return
// tables and the audit log among the tables compared, builders of return
// records, and the books every posting must keep: per product the stock
// equals its movements and the open layers match it.

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "db/fifo.h"
#include "db/retur.h"
#include "db/transaksi/checkout_fixture.h"

namespace orven::test {

// Every table a sale, its void or edit, a return or its cancellation may change.
inline const std::vector<std::string> kChangeTables = {
    "penjualan",       "penjualan_detail",       "stok_keluar",      "stok_masuk", "data_produk",
    "stok_batch_fifo", "stok_batch_keluar",      "stok_batch_retur", "point_log",  "member",
    "retur_penjualan", "retur_penjualan_detail", "audit_log"};

class SaleChangeTest : public CheckoutTest {
 protected:
  std::map<std::string, std::vector<std::string>> state() {
    std::map<std::string, std::vector<std::string>> out;
    for (const auto& t : kChangeTables) out[t] = dump_rows(db_, "SELECT * FROM " + t + " ORDER BY rowid");
    return out;
  }

  static db::ReturInput retur(const std::string& id_penjualan, std::vector<db::ReturItemInput> items,
                              std::int64_t actor = kSaleAdmin, const std::string& alasan = "Barang rusak") {
    return db::ReturInput{id_penjualan, actor, alasan, std::move(items)};
  }

  // Records the return and answers it; the test fails when it is refused.
  db::ReturResult returned(const db::ReturInput& in) {
    auto r = db::create_return(db_, in);
    if (!r) ADD_FAILURE() << r.error();
    return r ? *r : db::ReturResult{};
  }

  // Stock equals the movements of every product and the layers match it.
  void expect_books_balance() {
    auto unequal = rows(
        "SELECT p.id_produk, p.stok_dasar, "
        "COALESCE((SELECT SUM(qty) FROM stok_masuk m WHERE m.id_produk = p.id_produk), 0) - "
        "COALESCE((SELECT SUM(qty) FROM stok_keluar k WHERE k.id_produk = p.id_produk), 0) AS moved "
        "FROM data_produk p WHERE p.stok_dasar <> moved");
    EXPECT_TRUE(unequal.empty()) << ::testing::PrintToString(unequal);
    EXPECT_TRUE(db::check_fifo_consistency(db_).empty());
  }

  std::int64_t count(const std::string& table, const std::string& where = "1") {
    return scalar("SELECT COUNT(*) FROM " + table + " WHERE " + where);
  }
};

}  // namespace orven::test
