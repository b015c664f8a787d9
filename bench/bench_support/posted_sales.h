#pragma once
// The generated shop's sales written with their stock postings, as the
// program's checkout, void, return and purchase would leave them: the stock
// is followed in memory per product with its FIFO layers, and every row goes
// out once with its final figures, in big transactions.

#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "bench_support/shop.h"
#include "db/store/database.h"

namespace orven::bench {

struct ShopUnit {
  std::int64_t id_satuan = 1;
  std::int64_t konversi = 1;
  std::int64_t harga_beli = 0;
  std::int64_t harga_jual = 0;
};

// What the sales writer needs of a product; index 0 of the shop is product 1.
struct ShopProduct {
  std::string kode;
  std::string nama;
  std::int64_t opening_stock = 0;
  std::array<ShopUnit, 3> units{};  // the base unit first
  int unit_count = 1;
};

// The first day of the sales: years before the end of 2025.
std::string posted_sales_start(int years);

// Writes the opening stock, the plan's sales with their movements, cost
// slices, voids and returns, the purchases that restock, the cost layers and
// each product's final stock. With the plan's back office, some member sales
// are on credit and some days' purchases on the supplier's terms, as the
// checkout and the purchase posting take them. Throws DbError.
void write_posted_sales(db::Db& db, const ShopPlan& plan, std::mt19937_64& rng,
                        const std::vector<ShopProduct>& products);

}  // namespace orven::bench
