#pragma once
// A generated shop for benchmarks: a migrated pos.db with an active Admin
// (user 1), categories, and many products with one to three units, barcodes
// on most, some discontinued, opening stock, a year of buying- and
// selling-price changes and, when asked, years of sales and expenses. Built in a temporary
// folder that goes with the shop, or kept in a named folder between runs.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "db/store/connection.h"

namespace orven::bench {

struct ShopPlan {
  int products = 300'000;
  int categories = 40;
  // Price changes per product, spread over one year; half buying, half selling.
  int price_changes_per_product = 2;
  // Sales spread over the same year, one to five lines each, one in fifty
  // voided; their stock movements and cost slices are not written unless
  // posted_stock is set.
  int sales = 0;
  // The sales spread over this many years ending with that year instead.
  int sales_years = 1;
  // A shop's variety in the sales: three cashiers, members, lines in a pack
  // unit, bonus lines, FIFO costs, lines without a buying-price snapshot, and
  // returns of one sale in forty.
  bool varied_sales = false;
  // Every sale, void and return moves the stock as the program posts it: a
  // stock movement per line, FIFO cost slices taken oldest first, the opening
  // stock and a day's purchase restocking what runs short, each with its
  // movement and cost layer. The file then passes the program's own checks.
  bool posted_stock = false;
  // The shop's running costs over the sales' years, booked through the
  // expense writer after everything else, from a random stream of their own.
  bool expenses = false;
  // The back office: some member sales on credit and some daily purchases on
  // the supplier's terms (from a stream of their own), then, through the
  // program's own writers after everything else, the bills' payments, the
  // shop's settings row, promotions over the sales' years, a reward catalogue
  // and the last year's point history of the members.
  bool back_office = false;
  std::uint64_t seed = 42;
};

// The shop of the performance report: 300,000 products (600,000 units),
// 1.67 million sales with 5 million lines, a few expenses a week and the back
// office's records over five years, or the last year of the same shop (a fifth of the sales) when years
// is 1.
ShopPlan large_shop_plan(int years);

// The rows a sale of one unit of each of products 1..lines must write, without
// checks, cost layers or points, in one IMMEDIATE transaction: the floor of a
// checkout's own work. `id` names the sale.
void write_bare_sale(db::Db& db, const std::string& id, std::int64_t lines);

class GeneratedShop {
 public:
  // A new shop in a temporary folder, removed with the shop.
  explicit GeneratedShop(const ShopPlan& plan);
  // The shop kept in `folder`: made there only when the folder holds no shop
  // of this plan made by this version of the generator; never removed.
  GeneratedShop(const ShopPlan& plan, const std::filesystem::path& folder);
  GeneratedShop(const GeneratedShop&) = delete;
  GeneratedShop& operator=(const GeneratedShop&) = delete;
  ~GeneratedShop();

  const db::AppHandle& app() const { return app_; }
  db::Db open() const { return db::open_db_connection(app_); }
  // Whether this object wrote the file (false: a kept file was reused).
  bool generated() const { return generated_; }
  // For a kept shop that was written to: the next run makes it again.
  void mark_changed() const;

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
  void generate(const ShopPlan& plan);
  void read_samples();

  std::filesystem::path dir_;
  bool temporary_ = true;
  bool generated_ = false;
  db::AppHandle app_;
  std::vector<std::string> barcodes_;
  std::vector<std::string> codes_;
};

}  // namespace orven::bench
