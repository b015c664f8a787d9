// The expiry clean-up: the unspent rest of every expired credit is written off
// once, so the ledger and the cached totals show what the balance already
// leaves out.

#include <fmt/format.h>

#include <map>
#include <unordered_map>

#include "base/log.h"
#include "db/point/point_internal.h"
#include "db/store/money.h"

namespace orven::db {
namespace {

// Expired credits without a write-off, by member and ledger order.
constexpr std::string_view kSelectExpired =
    "SELECT id, id_member FROM point_log WHERE tipe = 'kredit' AND expired_at IS NOT NULL AND expired_at < ?1 "
    "AND id NOT IN (SELECT CAST(SUBSTR(keterangan, 8) AS INTEGER) FROM point_log "
    "WHERE tipe = 'debit' AND jenis_redeem IS NULL AND keterangan LIKE 'EXPIRE:%') "
    "ORDER BY id_member, id";

struct WriteOff {
  std::int64_t id_credit = 0;
  std::int64_t rest = 0;
};

// The unspent rests of the member's expired credits, in ledger order; a fully
// spent credit has nothing to write off.
std::vector<WriteOff> member_write_offs(const point_detail::LedgerReplay& replay,
                                        const std::vector<std::int64_t>& credits) {
  std::unordered_map<std::int64_t, std::int64_t> rest_of;
  for (const point_detail::PointLot& lot : replay.lots) rest_of[lot.id_credit] = lot.rest;
  std::vector<WriteOff> out;
  for (std::int64_t id : credits) {
    std::int64_t rest = rest_of[id];
    if (rest > 0) out.push_back({id, rest});
  }
  return out;
}

}  // namespace

std::int64_t clean_expired_points(Db& db) {
  Transaction txn(db, Transaction::Mode::Immediate);
  std::string today = local_today_text();

  std::map<std::int64_t, std::vector<std::int64_t>> expired;  // member → credit ids
  {
    auto q = db.query(kSelectExpired);
    q.bind_all(today);
    while (q.step()) expired[q.int64(1)].push_back(q.int64(0));
  }

  std::int64_t written = 0;
  for (const auto& [id_member, credits] : expired) {
    point_detail::LedgerReplay replay = point_detail::replay_member_ledger(db, id_member);
    std::vector<WriteOff> offs = member_write_offs(replay, credits);
    // Each row's balance before it counts the rests still to be booked in this
    // run, so the chain of balances ends at the true balance. The chain is
    // reckoned exact and each balance saturated where it is written: past 64
    // bits a row's balances stay saturated, never "the limit less the rest".
    WideInt pending = 0;
    for (const WriteOff& w : offs) pending += w.rest;
    WideInt balance = point_detail::exact_balance_at(replay, today);
    for (const WriteOff& w : offs) {
      PointLogBalances b{saturate(balance + pending), saturate(balance + pending - w.rest)};
      PointLogEntry entry{
          id_member,    std::nullopt, kTipeDebit,  w.rest, fmt::format("{}{}", kExpireMarker, w.id_credit),
          std::nullopt, std::nullopt, std::nullopt};
      point_detail::insert_point_log(db, entry, b);
      update_member_point_totals(db, id_member, -w.rest, 0, 0);
      pending -= w.rest;
      ++written;
    }
  }
  txn.commit();
  log::debug(point_detail::kLog, "✅ db_clean_expired_point: {} log diproses", written);
  return written;
}

}  // namespace orven::db
