// Member codes: the rule for typed codes and the "MBR-" numbering.

#include <fmt/format.h>

#include "db/codec/unicode_text.h"
#include "db/member.h"

namespace orven::db {
namespace {

// Checks typed member codes and hands out numbered ones. A new number starts from the largest one
// stored: generate_member_code reads it once, then next_free_member_code counts up, formats each
// number and asks member_code_taken until one is free. With MBR-000041 as the largest, the answer
// is MBR-000042. Nothing is written here, so two calls without an insert between them give the
// same code.
constexpr std::size_t kCodeMinChars = 3;
constexpr std::size_t kCodeMaxChars = 30;

// ?1 is 5: the first character after "MBR-" and the shortest numbered length.
constexpr std::string_view kSelectMaxNumber =
    "SELECT COALESCE(MAX(CAST(SUBSTR(kode_member, ?1) AS INTEGER)), 0) FROM member "
    "WHERE kode_member LIKE 'MBR-%' AND LENGTH(kode_member) >= ?1 AND SUBSTR(kode_member, ?1) NOT GLOB '*[^0-9]*'";
constexpr std::int64_t kNumberStart = 5;

constexpr std::string_view kMasterWriteMemberCodeCountCodeTaken =
    "SELECT COUNT(*) FROM member WHERE kode_member = ?1 COLLATE NOCASE AND id_member != ?2";

bool is_member_code_char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.';
}

}  // namespace

// Trimming and upper-casing come before the checks, so " ab-1 " is judged as four characters and
// answered as "AB-1".
Result<std::string> validate_member_code(std::string_view text) {
  std::string code = to_upper(trim_white_space(text));
  // Every allowed character is one ASCII byte, so bytes count characters here.
  if (code.size() < kCodeMinChars || code.size() > kCodeMaxChars) return fail(kMemberCodeRule);
  for (char c : code) {
    if (!is_member_code_char(c)) return fail(kMemberCodeRule);
  }
  return code;
}

std::string format_member_code(std::uint64_t number) { return fmt::format("MBR-{:06}", number); }

std::uint64_t max_member_code_number(Db& db) {
  auto q = db.query(kSelectMaxNumber);
  q.bind_all(kNumberStart);
  std::int64_t n = q.single_int64();
  return n > 0 ? static_cast<std::uint64_t>(n) : 0;
}

// The counter belongs to the caller, so one reading of the maximum can serve a run of new members:
// each call goes on from the last number given.
std::string next_free_member_code(Db& db, std::uint64_t& counter) {
  for (;;) {
    ++counter;
    std::string code = format_member_code(counter);
    if (!member_code_taken(db, code, 0)) return code;
  }
}

bool member_code_taken(Db& db, std::string_view code, std::int64_t exclude_member_id) {
  auto q = db.query(kMasterWriteMemberCodeCountCodeTaken);
  q.bind_all(code, exclude_member_id);
  return q.single_int64() > 0;
}

std::string generate_member_code(Db& db) {
  std::uint64_t counter = max_member_code_number(db);
  return next_free_member_code(db, counter);
}

}  // namespace orven::db
