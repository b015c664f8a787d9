#pragma once
// A generated shop for benchmarks: a migrated pos.db in a temporary folder
// with an active Admin (user 1), categories, and many products with one to
// three units, barcodes on most, some discontinued, opening stock, a year of
// buying- and selling-price changes and, when asked, a year of sales. Built once per benchmark program and
// shared by its benchmarks; the folder goes when the shop does.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "db/connection.h"

namespace orven::bench {

struct ShopPlan {
  int products = 300'000;
  int categories = 40;
  // Price changes per product, spread over one year; half buying, half selling.
  int price_changes_per_product = 2;
  // Sales spread over the same year, one to five lines each, one in fifty
  // voided; their stock movements and cost slices are not written.
  int sales = 0;
  // The sales spread over this many years ending with that year instead.
  int sales_years = 1;
  // A shop's variety in the sales: three cashiers, members, lines in a pack
  // unit, bonus lines, FIFO costs, lines without a buying-price snapshot, and
  // returns of one sale in forty.
  bool varied_sales = false;
  std::uint64_t seed = 42;
};

class GeneratedShop {
 public:
  explicit GeneratedShop(const ShopPlan& plan);
  GeneratedShop(const GeneratedShop&) = delete;
  GeneratedShop& operator=(const GeneratedShop&) = delete;
  ~GeneratedShop();

  const db::AppHandle& app() const { return app_; }
  db::Db open() const { return db::open_db_connection(app_); }

  static constexpr std::int64_t kAdmin = 1;

  // Texts that exist in the shop, for lookups: unit barcodes, product codes,
  // and a word that appears inside many product names.
  const std::vector<std::string>& barcodes() const { return barcodes_; }
  const std::vector<std::string>& codes() const { return codes_; }
  static constexpr const char* kNameFragment = "kopi";
  // The busiest category's id.
  std::int64_t category() const { return 1; }
  // The first and last day of the price history (year-month-day).
  std::string history_start() const { return "2025-01-01"; }
  std::string history_end() const { return "2025-12-31"; }

 private:
  std::filesystem::path dir_;
  db::AppHandle app_;
  std::vector<std::string> barcodes_;
  std::vector<std::string> codes_;
};

}  // namespace orven::bench
