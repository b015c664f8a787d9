#include "bench_support/shop_points.h"

#include <fmt/format.h>

#include <array>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "bench_support/shop_calendar.h"
#include "db/point.h"

namespace orven::bench {
namespace {

namespace chr = std::chrono;

constexpr std::uint64_t kPointStream = 0x2545'f491'4f6c'dd1d;
// The points began with the shop's last year.
constexpr std::string_view kPointsFrom = "2025-01-01";
constexpr std::string_view kMemberSales =
    "SELECT id_penjualan, id_member, total_harga, created_at FROM penjualan "
    "WHERE id_member IS NOT NULL AND status = 'selesai' AND created_at >= ?1 ORDER BY created_at, id_penjualan";
constexpr std::string_view kMembers = "SELECT id_member FROM member ORDER BY id_member";
// Exchanges are booked after closing time on a month's last day.
constexpr std::string_view kClosingTime = "21:00:00";
constexpr std::uint64_t kExchangeOdds = 6;

struct Reward {
  const char* nama;
  const char* deskripsi;
  std::int64_t harga_point, stok;
};

constexpr std::array kRewards = {
    Reward{"Voucher Belanja Rp 10.000", "Potongan belanja berikutnya", 100, -1},
    Reward{"Gula Pasir 1 kg", "Gula kristal putih", 150, 120},
    Reward{"Minyak Goreng 1 L", "Minyak goreng sawit", 250, 100},
    Reward{"Mug Toko", "Mug keramik berlogo toko", 300, 60},
    Reward{"Piring Cantik", "Satu set isi 3", 400, 40},
    Reward{"Tumbler", "Botol minum 500 ml", 600, 30},
    Reward{"Payung Lipat", "Payung lipat berlogo toko", 800, 25},
    Reward{"Kaos Toko", "Kaos katun, ukuran M/L/XL", 1'000, 25},
    Reward{"Kipas Angin Mini", "Kipas meja USB", 1'500, 10},
    Reward{"Rice Cooker", "Rice cooker 1 liter", 5'000, 3},
};

struct MemberSale {
  std::string id_penjualan;
  std::int64_t id_member = 0, total = 0;
  std::string at;
};

// Sets the program's clock for each booking and gives the system clock back at the end.
class ShopClock {
 public:
  ShopClock() = default;
  ShopClock(const ShopClock&) = delete;
  ShopClock& operator=(const ShopClock&) = delete;
  ~ShopClock() { db::pin_clock(std::nullopt); }
  void set(const std::string& at) { db::pin_clock(local_moment(at)); }
};

class PointBooks {
 public:
  PointBooks(db::Db& db, std::uint64_t seed) : db_(db), rng_(seed ^ kPointStream) {
    auto q = db_.query(kMembers);
    while (q.step()) members_.push_back(q.int64(0));
  }

  // The shop's points never expire: its members' balances still stand on
  // whatever day the shop is opened, and no clean-up has any to write off.
  void keep_points() {
    auto setting = db::load_point_setting(db_);
    if (!setting) throw std::runtime_error(setting.error());
    setting->expired_hari = 0;
    Status saved = db::save_point_setting(db_, *setting);
    if (!saved) throw std::runtime_error(saved.error());
  }

  void save_rewards() {
    for (const Reward& r : kRewards) {
      auto id = db::save_point_hadiah(db_, {std::nullopt, r.nama, r.deskripsi, std::nullopt, r.harga_point, r.stok, 1});
      if (!id) throw std::runtime_error(fmt::format("hadiah {}: {}", r.nama, id.error()));
      rewards_.push_back(*id);
    }
  }

  void earn(const MemberSale& sale) {
    clock_.set(sale.at);
    auto points = db::tambah_point_penjualan(db_, sale.id_penjualan, sale.id_member, sale.total, false);
    if (!points) throw std::runtime_error(fmt::format("point {}: {}", sale.id_penjualan, points.error()));
  }

  // The exchanges of the month whose last day is `day`.
  void close_month(chr::sys_days day) {
    clock_.set(fmt::format("{} {}", ymd_text(day), kClosingTime));
    for (std::int64_t member : members_) {
      if (rng_() % kExchangeOdds != 0) continue;
      // A refusal (too few points, the reward gone) is the writer's answer to the member, and books nothing.
      (void)db::tukar_point_hadiah(db_, member, rewards_[rng_() % rewards_.size()]);
    }
  }

 private:
  db::Db& db_;
  std::mt19937_64 rng_;
  ShopClock clock_;
  std::vector<std::int64_t> members_;
  std::vector<std::int64_t> rewards_;
};

std::vector<MemberSale> member_sales(db::Db& db) {
  std::vector<MemberSale> sales;
  auto q = db.query(kMemberSales);
  q.bind_all(kPointsFrom);
  while (q.step()) sales.push_back({q.text(0), q.int64(1), q.int64(2), q.text(3)});
  return sales;
}

chr::sys_days month_end(chr::sys_days day) {
  const chr::year_month_day ymd{day};
  return chr::sys_days{ymd.year() / ymd.month() / chr::last};
}

}  // namespace

void write_point_history(db::Db& db, std::uint64_t seed) {
  PointBooks books(db, seed);
  books.keep_points();
  books.save_rewards();
  const std::vector<MemberSale> sales = member_sales(db);
  std::optional<chr::sys_days> closes;
  for (const MemberSale& sale : sales) {
    const chr::sys_days day = parse_day(sale.at);
    if (closes && day > *closes) books.close_month(*closes);
    closes = month_end(day);
    books.earn(sale);
  }
  if (closes) books.close_month(*closes);
}

}  // namespace orven::bench
