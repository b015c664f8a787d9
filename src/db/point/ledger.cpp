// The point ledger: its replay into lots, the active balance, and the writers
// of ledger rows and member totals.

#include <algorithm>
#include <charconv>
#include <functional>
#include <limits>
#include <queue>
#include <unordered_map>
#include <utility>

#include "db/point/point_internal.h"
#include "db/store/money.h"

namespace orven::db {
namespace point_detail {
namespace {

constexpr std::string_view kSelectLedger =
    "SELECT id, tipe, jumlah_point, keterangan, jenis_redeem, expired_at, created_at, id_penjualan "
    "FROM point_log WHERE id_member = ?1 ORDER BY id";
constexpr std::string_view kInsertRow =
    "INSERT INTO point_log (id_member, id_penjualan, tipe, jumlah_point, saldo_sebelum, saldo_sesudah, "
    "keterangan, jenis_redeem, id_hadiah, expired_at, created_at, updated_at) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?11)";

struct LedgerRow {
  std::int64_t id = 0;
  bool kredit = false;
  std::int64_t jumlah = 0;
  std::optional<std::string> keterangan;
  std::optional<std::string> jenis_redeem;
  std::optional<std::string> expired_at;
  std::string date;  // the first ten characters of created_at
  std::optional<std::string> id_penjualan;
};

// The clean-up's write-off: it records an expiry, it spends nothing.
bool is_write_off(const LedgerRow& r) {
  return !r.kredit && !r.jenis_redeem && r.keterangan && r.keterangan->starts_with(kExpireMarker);
}

// A sale's points taken back (void, edit, member change): no redemption kind, a sale.
bool is_take_back(const LedgerRow& r) { return !r.kredit && !r.jenis_redeem && r.id_penjualan; }

class Replayer {
 public:
  void apply(const LedgerRow& row) {
    close_before(row.date);
    std::int64_t amount = std::max<std::int64_t>(0, row.jumlah);
    if (row.kredit) {
      credit(row, amount);
    } else if (is_write_off(row)) {
      write_off(*row.keterangan, amount);
    } else {
      if (is_take_back(row)) amount = take_from_sale(*row.id_penjualan, amount);
      amount = take_oldest_first(amount);
      out_.deficit = saturating_add(out_.deficit, amount);
    }
  }

  const LedgerReplay& state() const { return out_; }
  LedgerReplay finish() && { return std::move(out_); }

 private:
  using Expiry = std::pair<std::string, std::size_t>;  // expired_at, lot index

  void close_before(const std::string& date) {
    while (!expiries_.empty() && expiries_.top().first < date) {
      out_.lots[expiries_.top().second].closed = true;
      expiries_.pop();
    }
  }

  void credit(const LedgerRow& row, std::int64_t amount) {
    std::int64_t paid = std::min(out_.deficit, amount);
    out_.deficit -= paid;
    std::size_t index = out_.lots.size();
    out_.lots.push_back(PointLot{row.id, row.expired_at, amount - paid, false});
    if (row.expired_at) expiries_.emplace(*row.expired_at, index);
    if (row.id_penjualan) by_sale_[*row.id_penjualan].push_back(index);
  }

  static std::int64_t drain(PointLot& lot, std::int64_t amount) {
    std::int64_t taken = std::min(lot.rest, amount);
    lot.rest -= taken;
    return amount - taken;
  }

  static std::int64_t take(PointLot& lot, std::int64_t amount) { return lot.closed ? amount : drain(lot, amount); }

  // The clean-up names a lot that has closed; what it wrote off is gone from
  // the lot, so no take-back of the lot's sale counts it a second time. A
  // marker naming an open lot lowers nothing.
  void write_off(std::string_view keterangan, std::int64_t amount) {
    std::string_view digits = keterangan.substr(kExpireMarker.size());
    std::int64_t id_credit = 0;
    if (std::from_chars(digits.data(), digits.data() + digits.size(), id_credit).ec != std::errc()) return;
    auto it = std::lower_bound(out_.lots.begin(), out_.lots.end(), id_credit,
                               [](const PointLot& lot, std::int64_t id) { return lot.id_credit < id; });
    if (it != out_.lots.end() && it->id_credit == id_credit && it->closed) drain(*it, amount);
  }

  // A sale's points taken back come from its own lots first, closed or not:
  // points of a lot that expired after its sale changed were never the
  // member's to lose twice, and the clean-up then finds only what is left.
  std::int64_t take_from_sale(const std::string& id_penjualan, std::int64_t amount) {
    auto it = by_sale_.find(id_penjualan);
    if (it == by_sale_.end()) return amount;
    for (std::size_t index : it->second) {
      if (amount == 0) break;
      amount = drain(out_.lots[index], amount);
    }
    return amount;
  }

  // Lots only ever empty or close, so the first lot that can give never moves back.
  std::int64_t take_oldest_first(std::int64_t amount) {
    while (amount > 0 && first_open_ < out_.lots.size()) {
      PointLot& lot = out_.lots[first_open_];
      amount = take(lot, amount);
      if (lot.closed || lot.rest == 0) ++first_open_;
    }
    return amount;
  }

  LedgerReplay out_;
  std::size_t first_open_ = 0;
  std::priority_queue<Expiry, std::vector<Expiry>, std::greater<>> expiries_;
  std::unordered_map<std::string, std::vector<std::size_t>> by_sale_;
};

}  // namespace

namespace {

Replayer replay(Db& db, std::int64_t id_member) {
  Replayer replayer;
  auto q = db.query(kSelectLedger);
  q.bind_all(id_member);
  while (q.step()) {
    LedgerRow row{
        q.int64(0),   q.text(1) == kTipeKredit, q.int64(2), q.opt_text(3), q.opt_text(4), q.opt_text(5), std::string(),
        q.opt_text(7)};
    row.date = q.opt_text(6).value_or("").substr(0, 10);
    replayer.apply(row);
  }
  return replayer;
}

}  // namespace

LedgerReplay replay_member_ledger(Db& db, std::int64_t id_member) { return replay(db, id_member).finish(); }

WideInt exact_balance_at(const LedgerReplay& replay, std::string_view today) {
  // Summed wide and saturated only where answered: a balance past 64 bits
  // less what is spent stays past them, never "the limit less the price".
  WideInt open = 0;
  for (const PointLot& lot : replay.lots) {
    if (lot.closed || (lot.expired_at && *lot.expired_at < today)) continue;
    open += lot.rest;
  }
  return std::max<WideInt>(0, open - std::min<WideInt>(open, replay.deficit));
}

std::int64_t balance_at(const LedgerReplay& replay, std::string_view today) {
  return saturate(exact_balance_at(replay, today));
}

void insert_point_log(Db& db, const PointLogEntry& e, const PointLogBalances& b) {
  db.query(kInsertRow)
      .bind_all(e.id_member, e.id_penjualan, e.tipe, e.jumlah_point, b.saldo_sebelum, b.saldo_sesudah, e.keterangan,
                e.jenis_redeem, e.id_hadiah, e.expired_at, local_now_text())
      .run();
}

}  // namespace point_detail

namespace {

constexpr std::string_view kUpdateTotals =
    "UPDATE member SET "
    "total_point = MAX(0, MIN(9223372036854775807, total_point + ?1)), "
    "total_point_earned = MAX(0, MIN(9223372036854775807, total_point_earned + ?2)), "
    "total_point_used = MAX(0, MIN(9223372036854775807, total_point_used + ?3)), "
    "updated_at = ?4 WHERE id_member = ?5";

}  // namespace

std::int64_t active_point_balance(Db& db, std::int64_t id_member) {
  return point_detail::balance_at(point_detail::replay_member_ledger(db, id_member), local_today_text());
}

PointLogBalances write_point_log(Db& db, const PointLogEntry& entry) {
  point_detail::Replayer replayer = point_detail::replay(db, entry.id_member);
  std::string today = local_today_text();
  PointLogBalances b;
  b.saldo_sebelum = point_detail::balance_at(replayer.state(), today);
  // The balance after is the replay's with the new row, so the next row starts
  // where this one ends, also when it pays a deficit or takes from a closed
  // lot of its sale. The row sorts after every stored one.
  replayer.apply(point_detail::LedgerRow{
      std::numeric_limits<std::int64_t>::max(), entry.tipe == kTipeKredit, entry.jumlah_point, entry.keterangan,
      entry.jenis_redeem ? std::optional<std::string>(*entry.jenis_redeem) : std::nullopt, entry.expired_at, today,
      entry.id_penjualan});
  b.saldo_sesudah = point_detail::balance_at(replayer.state(), today);
  point_detail::insert_point_log(db, entry, b);
  return b;
}

void update_member_point_totals(Db& db, std::int64_t id_member, std::int64_t d_point, std::int64_t d_earned,
                                std::int64_t d_used) {
  // Each sum is taken in SQLite, where an overflow turns into a real number: the
  // MIN and MAX bring it back to the 64-bit range.
  db.query(kUpdateTotals).bind_all(d_point, d_earned, d_used, local_now_text(), id_member).run();
}

}  // namespace orven::db
