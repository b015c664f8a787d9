#pragma once
// A data folder with an Admin (1), a Kasir (2) and an inactive Kasir (3), a
// pinned clock, builders for cart lines and sales, and readers of every table
// a sale may change.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "db/transaksi.h"
#include "test_support/app_fixture.h"
#include "test_support/pinned_clock.h"
#include "test_support/stock_postings.h"
#include "test_support/test_db.h"

namespace orven::test {

inline constexpr std::int64_t kSaleAdmin = 1;
inline constexpr std::int64_t kSaleKasir = 2;
inline constexpr std::int64_t kSaleInactive = 3;

// Every table a sale may change.
inline const std::vector<std::string> kSaleTables = {
    "penjualan",       "penjualan_detail",  "stok_keluar",      "stok_masuk", "data_produk",
    "stok_batch_fifo", "stok_batch_keluar", "stok_batch_retur", "point_log",  "member"};

class CheckoutTest : public ::testing::Test {
 protected:
  CheckoutTest() : clock_("2025-03-10 10:00:00"), db_(app_.open()) {
    app_.add_user(kSaleAdmin, 1, true);
    app_.add_user(kSaleKasir, 2, true);
    app_.add_user(kSaleInactive, 2, false);
  }

  // A product with its units whose opening stock (in base units) sits in one
  // layer at the smallest unit's buying price.
  std::int64_t product(const std::string& kode, const std::string& nama, std::int64_t stock,
                       const std::vector<UnitPrices>& units = {UnitPrices{1, 1, 6'000, 10'000}}) {
    std::int64_t id = add_product(db_, kode, nama, 0, units);
    if (stock > 0) open_stock(db_, id, stock);
    return id;
  }

  std::int64_t member(const std::string& nama, std::int64_t balance = 0) {
    db_.query("INSERT INTO member (kode_member, nama) VALUES (?1, ?2)").bind_all("MBR-" + nama, nama).run();
    std::int64_t id = db_.last_insert_id();
    if (balance > 0) {
      db_.query(
             "INSERT INTO point_log (id_member, tipe, jumlah_point, saldo_sebelum, saldo_sesudah, keterangan, "
             "created_at, updated_at) VALUES (?1, 'kredit', ?2, 0, ?2, 'Saldo awal', '2025-03-01 10:00:00', "
             "'2025-03-01 10:00:00')")
          .bind_all(id, balance)
          .run();
      db_.query(
             "UPDATE member SET total_point = ?1, total_point_earned = ?1, total_point_used = 0 WHERE id_member = ?2")
          .bind_all(balance, id)
          .run();
    }
    return id;
  }

  static db::CheckoutItem line(std::int64_t id_produk, std::int64_t id_satuan, std::int64_t harga, std::int64_t jumlah,
                               bool bonus = false) {
    return db::CheckoutItem{id_produk, id_satuan, harga, jumlah, harga * jumlah, bonus};
  }

  // A cash sale by the Kasir paid exactly; the total is the lines less the point discount.
  static db::CheckoutInput sale(std::vector<db::CheckoutItem> items, std::optional<std::int64_t> id_member = {},
                                std::int64_t point_digunakan = 0, std::int64_t potongan_point = 0) {
    db::CheckoutInput in;
    in.actor_id = kSaleKasir;
    in.id_member = id_member;
    std::int64_t sum = 0;
    // Lines beyond the 64-bit range make a total the checkout refuses anyway.
    for (const auto& i : items) {
      if (__builtin_add_overflow(sum, i.subtotal, &sum)) sum = std::numeric_limits<std::int64_t>::max();
    }
    in.total_harga = static_cast<double>(std::max<std::int64_t>(0, sum - potongan_point));
    in.bayar = in.total_harga;
    in.diterima = in.total_harga;
    in.point_digunakan = point_digunakan;
    in.potongan_point = potongan_point;
    in.items = std::move(items);
    return in;
  }

  Result<db::CheckoutResult> post(const db::CheckoutInput& in) { return db::checkout(db_, in); }

  // Posts and answers the sale number; the test fails when the sale is refused.
  std::string posted(const db::CheckoutInput& in) {
    auto r = post(in);
    if (!r) ADD_FAILURE() << r.error();
    return r ? r->id_penjualan : std::string();
  }

  std::map<std::string, std::vector<std::string>> snapshot() {
    std::map<std::string, std::vector<std::string>> out;
    for (const auto& t : kSaleTables) out[t] = dump_rows(db_, "SELECT * FROM " + t + " ORDER BY rowid");
    return out;
  }

  std::vector<std::string> rows(const std::string& sql) { return dump_rows(db_, sql); }
  std::int64_t scalar(const std::string& sql) { return db_.query_uncached(sql).single_int64(); }
  std::int64_t stock(std::int64_t id_produk) {
    return scalar("SELECT stok_dasar FROM data_produk WHERE id_produk = " + std::to_string(id_produk));
  }

  // "INV-20250310-" and the running number.
  static std::string number(int n) { return fmt::format("INV-20250310-{:04}", n); }

  PinnedClock clock_;
  AppFixture app_;
  db::Db db_;
};

}  // namespace orven::test
