/*
 * Pays off part of the shop's open bills so that its ledgers show settled, partly paid and overdue
 * ones. write_bill_payments runs one Payer over the credit sales and then over the purchases paid
 * short. For each bill the Payer reads the open amount, draws an outcome and books the payments
 * through db::pay_bill. Both kinds share one random stream, so a change in the credit sales also
 * changes how the purchases are paid.
 */
#include "bench_support/shop_bills.h"

#include <fmt/format.h>

#include <algorithm>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "bench_support/shop_calendar.h"
#include "db/kredit.h"

namespace orven::bench {
namespace {

namespace chr = std::chrono;

// The bills of each kind with their day and due date, oldest first.
constexpr std::string_view kCreditSales =
    "SELECT id_penjualan, created_at, jatuh_tempo FROM penjualan WHERE kredit = 1 AND status = 'selesai' "
    "ORDER BY created_at, id_penjualan";
// A purchase without a due date counts as due on the day it was made.
constexpr std::string_view kPurchasesPaidShort =
    "SELECT CAST(id_pembelian AS TEXT), created_at, COALESCE(jatuh_tempo, created_at) FROM pembelian "
    "WHERE status = 'selesai' AND total_harga - diskon - bayar > 0 ORDER BY id_pembelian";

// Mixed into the shop's seed by XOR, so that these draws do not repeat the stream seeded with the
// plain value.
constexpr std::uint64_t kBillStream = 0x94d0'49bb'1331'11eb;
// Payments come up to this long after the due date.
constexpr chr::days kLateness{21};

struct Bill {
  std::string id_ref;
  chr::sys_days tanggal, jatuh_tempo;
};

class Payer {
 public:
  Payer(db::Db& db, std::uint64_t seed, std::int64_t admin) : db_(db), rng_(seed ^ kBillStream), admin_(admin) {}

  void pay_all(std::string_view jenis, std::string_view sql) {
    // The bills are collected first, because paying them changes the tables this query reads.
    std::vector<Bill> bills;
    {
      auto q = db_.query(sql);
      while (q.step()) bills.push_back({q.text(0), parse_day(q.text(1)), parse_day(q.text(2))});
    }
    for (const Bill& bill : bills) pay(jenis, bill);
  }

 private:
  std::uint64_t pick(std::uint64_t n) { return rng_() % n; }

  // A bill not yet due by the shop's last day is paid in part or not at all;
  // of the others most are settled, some paid in part, some left overdue.
  void pay(std::string_view jenis, const Bill& bill) {
    const chr::sys_days first = bill.tanggal + chr::days{1};
    const chr::sys_days last = std::min(bill.jatuh_tempo + kLateness, kShopLastDay);
    // A bill dated on the shop's last day has no day left for a payment and stays open.
    if (first > last) return;
    auto open = db::load_bill(db_, jenis, bill.id_ref);
    if (!open) throw std::runtime_error(open.error());
    // Out of 20 draws, a due bill is settled on 16, paid in part on 2 and left on 2; one not yet
    // due is paid in part on 8.
    const std::int64_t r = static_cast<std::int64_t>(pick(20));
    const bool due = bill.jatuh_tempo < kShopLastDay;
    if (due && r < 16) return settle(jenis, bill, open->sisa, 1 + static_cast<int>(pick(3)), first, last);
    if ((due && r < 18) || (!due && r < 8)) {
      // Takes 30 to 60 percent, rounded down to whole thousands: 45 percent of 50,000 is 22,500,
      // booked as 22,000. Small bills can round to 0 and are skipped.
      std::int64_t part = open->sisa * static_cast<std::int64_t>(30 + pick(31)) / 100 / 1'000 * 1'000;
      if (part > 0) book(jenis, bill, part, day_between(first, last), "Cicilan ke-1");
    }
  }

  void settle(std::string_view jenis, const Bill& bill, std::int64_t sisa, int times, chr::sys_days first,
              chr::sys_days last) {
    std::vector<chr::sys_days> days;
    for (int i = 0; i < times; ++i) days.push_back(day_between(first, last));
    // Sorted so that the instalments are booked in date order; two may share a day.
    std::sort(days.begin(), days.end());
    for (int i = 0; i < times && sisa > 0; ++i) {
      const bool final = i + 1 == times;
      // Splits what is left over the remaining times, and the last one takes the rest: 100,000 in
      // three gives 33,000, 33,000 and 34,000.
      std::int64_t jumlah = final ? sisa : sisa / (times - i) / 1'000 * 1'000;
      if (jumlah < 1) continue;
      book(jenis, bill, jumlah, days[static_cast<std::size_t>(i)],
           final ? std::string("Pelunasan") : fmt::format("Cicilan ke-{}", i + 1));
      sisa -= jumlah;
    }
  }

  chr::sys_days day_between(chr::sys_days first, chr::sys_days last) {
    // Both ends are included. The caller must pass last no earlier than first; the added 1 keeps
    // the modulus above zero when they are equal.
    return first + chr::days{static_cast<int>(pick(static_cast<std::uint64_t>((last - first).count()) + 1))};
  }

  void book(std::string_view jenis, const Bill& bill, std::int64_t jumlah, chr::sys_days day,
            const std::string& catatan) {
    auto id = db::pay_bill(db_, admin_, jenis, bill.id_ref, jumlah, ymd_text(day), catatan);
    if (!id) throw std::runtime_error(fmt::format("{} {}: {}", jenis, bill.id_ref, id.error()));
  }

  db::Db& db_;
  std::mt19937_64 rng_;
  std::int64_t admin_;
};

}  // namespace

void write_bill_payments(db::Db& db, std::uint64_t seed, std::int64_t admin) {
  Payer payer(db, seed, admin);
  payer.pay_all(db::kJenisPiutang, kCreditSales);
  payer.pay_all(db::kJenisHutang, kPurchasesPaidShort);
}

}  // namespace orven::bench
