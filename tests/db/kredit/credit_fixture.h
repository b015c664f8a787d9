/*
 * Builds the documents that the credit tests work on and offers a short way to pay them. Sales,
 * returns and members are inserted as bare rows, so no posting rule runs and a test can set any
 * status or date. Payables go through the purchase code instead, using the one product created in
 * the constructor, and the id they return serves as the bill's reference once turned into text.
 */
#pragma once
// Bills to pay: credit sales and returns written straight into their tables,
// purchases posted short, and the local dates around today.

#include <cstdint>
#include <optional>
#include <string>

#include "db/kredit.h"
#include "db/pembelian/purchase_fixture.h"

namespace orven::test {

class CreditTest : public PurchaseTest {
 protected:
  // The product must exist before add_payable is called, since its purchase line refers to it.
  // PurchaseTest has set up db_ by then.
  CreditTest() { produk_ = add_product(db_, "P-1", "Gula", 0, {{1, 1, 1'000}}); }

  // Today's local date moved by days, as the bills compare it.
  std::string day(int offset) {
    // SQLite takes the shift as a modifier such as "5 days" or "-1 days".
    return db_.query("SELECT date('now', 'localtime', ?1)")
        .bind_all(std::to_string(offset) + " days")
        .first_text()
        .value();
  }

  std::int64_t add_member(const std::optional<std::string>& nama, const std::string& telepon = "") {
    // An empty phone number is stored as NULL.
    db_.query("INSERT INTO member (kode_member, nama, telepon) VALUES (NULL, ?1, NULLIF(?2, ''))")
        .bind_all(nama, telepon)
        .run();
    return db_.last_insert_id();
  }

  // The fixed default creation time makes sales tie on it unless a test passes its own. For a
  // credit sale bayar acts as the down payment.
  void add_sale(const std::string& id, std::int64_t total, std::int64_t bayar, bool kredit,
                std::optional<std::int64_t> member = std::nullopt,
                std::optional<std::string> jatuh_tempo = std::nullopt,
                const std::string& created_at = "2024-05-01 10:00:00") {
    db_.query(
           "INSERT INTO penjualan (id_penjualan, id_member, total_item, total_harga, bayar, kredit, jatuh_tempo, "
           "status, created_at) VALUES (?1, ?2, 1, ?3, ?4, ?5, ?6, 'selesai', ?7)")
        .bind_all(id, member, total, bayar, std::int64_t{kredit ? 1 : 0}, jatuh_tempo, created_at)
        .run();
  }

  void add_return(const std::string& no_retur, const std::string& id_penjualan, std::int64_t refund,
                  const std::string& status = "selesai") {
    db_.query(
           "INSERT INTO retur_penjualan (no_retur, id_penjualan, total_refund, id_user, status) "
           "VALUES (?1, ?2, ?3, 1, ?4)")
        .bind_all(no_retur, id_penjualan, refund, status)
        .run();
  }

  // A purchase of total at one line, paid bayar after diskon.
  std::int64_t add_payable(const std::string& no_faktur, std::int64_t total, std::int64_t diskon, std::int64_t bayar,
                           std::optional<std::string> jatuh_tempo = std::nullopt) {
    // One piece at the price of total, so the open amount is total - diskon - bayar: 500,000 -
    // 50,000 - 100,000 = 350,000.
    auto r = request(no_faktur, {item(produk_, 1, 1, total)}, diskon, bayar);
    r.jatuh_tempo = std::move(jatuh_tempo);
    return post(r);
  }

  Result<std::int64_t> pay(std::string_view jenis, const std::string& id_ref, std::int64_t jumlah,
                           std::optional<std::string> tanggal = std::nullopt,
                           std::optional<std::string> catatan = std::nullopt) {
    // Pays as the admin and hands the result back unchecked, so callers can test refusals too.
    return db::pay_bill(db_, kPurchaseAdmin, jenis, id_ref, jumlah, tanggal, catatan);
  }

  std::int64_t produk_ = 0;
};

}  // namespace orven::test
