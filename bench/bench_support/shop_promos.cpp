/*
 * Fills a shop database with made-up promotions, month by month. The planner holds one random
 * generator, and the count per month, the type, name, dates and rules all come from it in turn, so
 * the same seed and arguments give the same promotions, and one added or reordered draw changes
 * those that follow. Each drawn promotion has its rules stripped of repeated products before it
 * goes to the database writer, and the first refusal ends the run with an exception.
 */
#include "bench_support/shop_promos.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <random>
#include <stdexcept>
#include <string>

#include "bench_support/shop_calendar.h"
#include "db/promo.h"

namespace orven::bench {
namespace {

namespace chr = std::chrono;

constexpr std::uint64_t kPromoStream = 0xbf58'476d'1ce4'e5b9;
// Every product has its base unit (PCS) as unit 1.
constexpr std::int64_t kBaseUnit = 1;

constexpr std::array kMonths = {"Januari", "Februari", "Maret",     "April",   "Mei",      "Juni",
                                "Juli",    "Agustus",  "September", "Oktober", "November", "Desember"};
constexpr std::array kDiscountNames = {"Diskon Akhir Pekan",     "Promo Gajian",     "Hemat Belanja Bulanan",
                                       "Diskon Kebutuhan Dapur", "Promo Awal Bulan", "Potongan Harga Spesial"};
constexpr std::array kBuyGetNames = {"Beli 2 Gratis 1", "Bonus Belanja Hemat", "Gratis Satu Tiap Kelipatan"};

class PromoPlanner {
 public:
  PromoPlanner(std::int64_t products, std::uint64_t seed) : products_(products), rng_(seed ^ kPromoStream) {}

  // n must be above zero, since it is the divisor; the result runs from 0 to n - 1.
  std::uint64_t pick(std::uint64_t n) { return rng_() % n; }

  // One promotion starting on a day of the month that begins on `month`.
  db::PromoInput promo(chr::year_month month) {
    db::PromoInput in;
    const bool buy_get = pick(3) == 0;
    const std::string label =
        fmt::format("{} {}", kMonths[static_cast<unsigned>(month.month()) - 1], static_cast<int>(month.year()));
    in.tipe = buy_get ? "buy_get" : "diskon";
    in.nama = fmt::format(
        "{} {}", buy_get ? kBuyGetNames[pick(kBuyGetNames.size())] : kDiscountNames[pick(kDiscountNames.size())],
        label);
    in.prioritas = 1 + static_cast<std::int64_t>(pick(3));
    // The offset is 0 to 19 days, so the start falls on day 1 to 20 and stays inside even the
    // shortest month.
    const chr::sys_days start = chr::sys_days{month / 1} + chr::days{static_cast<int>(pick(20))};
    // Runs 3 to 21 days past the start, cut at the shop's last day so that a late December
    // promotion does not outlast it.
    const chr::sys_days end = std::min(start + chr::days{3 + static_cast<int>(pick(19))}, kShopLastDay);
    in.start_at = ymd_text(start);
    in.end_at = ymd_text(end);
    in.is_active = pick(5) != 0;
    if (buy_get) {
      in.rules.push_back(buy_get_rule());
    } else {
      for (std::uint64_t i = 1 + pick(3); i > 0; --i) in.rules.push_back(discount_rule());
    }
    return in;
  }

 private:
  // Takes product ids to run from 1 to products_ without gaps, and needs at least one product.
  std::int64_t product() { return 1 + static_cast<std::int64_t>(pick(static_cast<std::uint64_t>(products_))); }

  db::PromoRuleInput discount_rule() {
    db::PromoRuleInput r;
    r.id_produk = product();
    r.id_satuan = kBaseUnit;
    r.beli_qty = 1 + static_cast<std::int64_t>(pick(2));
    if (pick(2) == 0) {
      r.tipe_diskon = "persen";
      // Gives 5, 10, 15, 20 or 25 percent.
      r.diskon_value = static_cast<double>(5 * (1 + pick(5)));
    } else {
      r.tipe_diskon = "nominal";
      // Gives 500 to 3,000 in steps of 500.
      r.diskon_value = static_cast<double>(500 * (1 + pick(6)));
    }
    return r;
  }

  db::PromoRuleInput buy_get_rule() {
    db::PromoRuleInput r;
    r.id_produk = product();
    r.id_satuan = kBaseUnit;
    r.beli_qty = 2 + static_cast<std::int64_t>(pick(2));
    r.bonuses.push_back({std::nullopt, r.id_produk, kBaseUnit, 1, std::nullopt, std::nullopt});
    return r;
  }

  std::int64_t products_;
  std::mt19937_64 rng_;
};

}  // namespace

void write_shop_promos(db::Db& db, int years, std::int64_t products, std::uint64_t seed, std::int64_t admin) {
  PromoPlanner planner(products, seed);
  const chr::year_month last = chr::year{2025} / chr::December;
  // With years = 2 this goes from January 2024 to December 2025, 24 months; with years = 0 it
  // starts past the end and saves nothing.
  for (chr::year_month month = chr::year{2026 - years} / chr::January; month <= last; month += chr::months{1}) {
    for (std::uint64_t n = 1 + planner.pick(2); n > 0; --n) {
      db::PromoInput in = planner.promo(month);
      // Two rules of one promotion on one product would be refused; such a draw is dropped.
      std::sort(in.rules.begin(), in.rules.end(),
                [](const auto& a, const auto& b) { return a.id_produk < b.id_produk; });
      // unique only drops equal neighbours, hence the sort before it: rules on products 7, 3, 7
      // become 3, 7. At least one rule is left.
      in.rules.erase(std::unique(in.rules.begin(), in.rules.end(),
                                 [](const auto& a, const auto& b) { return a.id_produk == b.id_produk; }),
                     in.rules.end());
      auto id = db::save_promo(db, admin, in);
      if (!id) throw std::runtime_error(fmt::format("promo {}: {}", in.nama, id.error()));
    }
  }
}

}  // namespace orven::bench
