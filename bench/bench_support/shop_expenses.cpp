#include "bench_support/shop_expenses.h"

#include <fmt/format.h>

#include <array>
#include <chrono>
#include <random>
#include <stdexcept>
#include <string>

#include "db/laporan.h"

namespace orven::bench {
namespace {

namespace chr = std::chrono;

// A cost the shop pays, with the range its amount falls in (whole rupiah).
struct Cost {
  const char* kategori;
  const char* keterangan;
  std::int64_t low, high;
};

// Paid on a fixed day of every month.
struct MonthlyCost {
  unsigned day;
  Cost cost;
};

constexpr std::array kMonthlyCosts = {
    MonthlyCost{1, {"Sewa", "Sewa toko", 4'500'000, 4'500'000}},
    MonthlyCost{5, {"Listrik / Air / Internet", "Token listrik", 900'000, 1'600'000}},
    MonthlyCost{5, {"Listrik / Air / Internet", "Tagihan PDAM", 120'000, 250'000}},
    MonthlyCost{5, {"Listrik / Air / Internet", "Internet bulanan", 350'000, 350'000}},
    MonthlyCost{10, {"Pajak & Retribusi", "Retribusi sampah dan keamanan", 75'000, 75'000}},
    MonthlyCost{25, {"Gaji", "Gaji Kasir Pagi", 2'900'000, 3'100'000}},
    MonthlyCost{25, {"Gaji", "Gaji Kasir Sore", 2'900'000, 3'100'000}},
    MonthlyCost{25, {"Gaji", "Gaji staf gudang", 2'600'000, 2'800'000}},
};

constexpr std::array kSmallCosts = {
    Cost{"Transportasi", "Bensin antar barang", 50'000, 150'000},
    Cost{"Transportasi", "Ongkos kirim dari supplier", 25'000, 200'000},
    Cost{"Perlengkapan", "Kantong plastik", 80'000, 250'000},
    Cost{"Perlengkapan", "Kertas struk", 60'000, 180'000},
    Cost{"Perlengkapan", "Alat kebersihan", 40'000, 150'000},
    Cost{"Lain-lain", "Konsumsi karyawan", 30'000, 120'000},
    Cost{"Lain-lain", "Perbaikan rak", 100'000, 400'000},
};

// The expenses' own stream: a seed apart from the one the rest of the shop draws from.
constexpr std::uint64_t kExpenseStream = 0x9e37'79b9'7f4a'7c15;

// The books the costs go into, and the stream their days and amounts are drawn from.
class Ledger {
 public:
  Ledger(db::Db& db, std::uint64_t seed, std::int64_t admin) : db_(db), rng_(seed ^ kExpenseStream), admin_(admin) {}

  void book(const std::string& tanggal, const Cost& cost) {
    // Amounts to the 500 rupiah, as a receipt gives them.
    std::int64_t jumlah =
        cost.low + static_cast<std::int64_t>(pick(static_cast<std::uint64_t>(cost.high - cost.low) / 500 + 1)) * 500;
    auto id = db::create_expense(db_, admin_, {tanggal, cost.kategori, cost.keterangan, jumlah});
    if (!id) throw std::runtime_error(id.error());
    if (pick(40) != 0) return;
    Status voided = db::void_expense(db_, admin_, *id, "Salah input");
    if (!voided) throw std::runtime_error(voided.error());
  }

  std::uint64_t pick(std::uint64_t n) { return rng_() % n; }

 private:
  db::Db& db_;
  std::mt19937_64 rng_;
  std::int64_t admin_;
};

}  // namespace

void write_shop_expenses(db::Db& db, int years, std::uint64_t seed, std::int64_t admin) {
  Ledger ledger(db, seed, admin);
  const chr::sys_days first{chr::year{2026 - years} / chr::January / 1};
  const chr::sys_days last{chr::year{2025} / chr::December / 31};
  for (chr::sys_days d = first; d <= last; d += chr::days{1}) {
    const chr::year_month_day ymd{d};
    const std::string tanggal = fmt::format("{:04}-{:02}-{:02}", static_cast<int>(ymd.year()),
                                            static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()));
    for (const MonthlyCost& m : kMonthlyCosts) {
      if (static_cast<unsigned>(ymd.day()) == m.day) ledger.book(tanggal, m.cost);
    }
    if (ledger.pick(7) < 2) ledger.book(tanggal, kSmallCosts[ledger.pick(kSmallCosts.size())]);
  }
}

}  // namespace orven::bench
