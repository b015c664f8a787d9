#pragma once
// What the files of the point module share: the ledger replay behind the
// balance and the clean-up, and the one row insert behind every writer.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/point.h"
#include "db/store/money.h"

namespace orven::db::point_detail {

inline constexpr std::string_view kLog = "pos_desktop_lib::db::point";

// One credit of the ledger as its points are spent.
struct PointLot {
  std::int64_t id_credit = 0;
  std::optional<std::string> expired_at;
  std::int64_t rest = 0;  // not yet spent
  bool closed = false;    // passed its expiry before a later row of the ledger
};

struct LedgerReplay {
  std::vector<PointLot> lots;  // in ledger order
  std::int64_t deficit = 0;    // debited beyond every open lot, owed to later credits
};

// Replays the member's ledger in id order (see active_point_balance).
LedgerReplay replay_member_ledger(Db& db, std::int64_t id_member);

// What the replayed lots still hold at `today`, less the deficit, never below
// 0: exact, for a balance a writer goes on reckoning with.
WideInt exact_balance_at(const LedgerReplay& replay, std::string_view today);

// exact_balance_at saturated at the 64-bit limit.
std::int64_t balance_at(const LedgerReplay& replay, std::string_view today);

// Inserts the row with the balances given; both times are local now.
void insert_point_log(Db& db, const PointLogEntry& entry, const PointLogBalances& balances);

// The member's totals with plain deltas, not floored (the exchange and the
// discount redemption keep a negative figure as it falls).

}  // namespace orven::db::point_detail
