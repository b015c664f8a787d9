#pragma once
// Members: the paged list of the member screen, their codes, create, update,
// delete, and their commands.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/command.h"
#include "base/result.h"
#include "db/master_data.h"
#include "db/store/database.h"

namespace orven::db {

struct MemberRow {
  std::int64_t id_member = 0;
  std::optional<std::string> kode_member;
  std::optional<std::string> nama;
  std::optional<std::string> alamat;
  std::optional<std::string> telepon;
  std::optional<std::string> created_at;
};

// Searched in name, code and telephone; sorted by "telepon", "created_at", "kode_member" or else the name.
Page<MemberRow> get_member_paginated(Db& db, const PageRequest& request);

inline constexpr const char* kMemberCodeRule =
    "Kode member 3–30 karakter: huruf, angka, strip, garis bawah, atau titik (tanpa spasi)";

// A typed code trimmed and upper-cased; fails with kMemberCodeRule.
Result<std::string> validate_member_code(std::string_view text);

// "MBR-" and the number, at least six digits.
std::string format_member_code(std::uint64_t number);

// The largest number among the stored "MBR-<digits>" codes; 0 without any.
std::uint64_t max_member_code_number(Db& db);

// Advances counter to the first number whose code no member holds, and
// answers that code.
std::string next_free_member_code(Db& db, std::uint64_t& counter);

// Whether a member other than exclude_member_id holds the code, ASCII case ignored.
bool member_code_taken(Db& db, std::string_view code, std::int64_t exclude_member_id);

// The next free numbered code; not reserved.
std::string generate_member_code(Db& db);

struct MemberInput {
  std::optional<std::string> kode_member;
  std::string nama;
  std::optional<std::string> alamat;
  std::optional<std::string> telepon;
};

Result<std::int64_t> create_member(Db& db, std::int64_t actor_id, const MemberInput& input);

Status update_member(Db& db, std::int64_t actor_id, std::int64_t id, const MemberInput& input);

Status delete_member(Db& db, std::int64_t actor_id, std::int64_t id);

// db_generate_kode_member, db_get_member_paginated, db_create_member,
// db_update_member and db_delete_member.
std::span<const CommandRow> member_commands();

}  // namespace orven::db
