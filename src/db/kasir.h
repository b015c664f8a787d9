#pragma once
// The counter: member lookup for a sale.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/command.h"
#include "app/json.h"
#include "db/database.h"

namespace orven::db {

// A member as the counter and the point screens pick one, with the point
// totals kept on the member row.
struct MemberKasirRow {
  std::int64_t id_member = 0;
  std::optional<std::string> kode_member;
  std::optional<std::string> nama;
  std::optional<std::string> telepon;
  std::optional<std::string> alamat;
  std::int64_t total_point = 0;  // a stored NULL reads as 0, as do the other totals
  std::int64_t total_point_earned = 0;
  std::int64_t total_point_used = 0;
};
Json to_json(const MemberKasirRow& r);

inline constexpr std::int64_t kMemberSearchLimit = 20;

// The first 20 members by name whose name, code or telephone contains the
// trimmed search (LIKE: ASCII letters in either case, "%" and "_" wildcards).
// Throws DbError.
std::vector<MemberKasirRow> search_member(Db& db, std::string_view search);

// The counter's commands.
std::span<const CommandRow> kasir_commands();

}  // namespace orven::db
