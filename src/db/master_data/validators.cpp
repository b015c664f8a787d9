// The telephone and position validators and the small database helpers
// that every master-data write shares.

#include <fmt/format.h>

#include "db/codec/unicode_text.h"
#include "db/master_data.h"

namespace orven::db {
namespace {

constexpr std::int64_t kUrutanMax = 9999;
constexpr std::size_t kPhoneMinDigits = 6;
constexpr std::size_t kPhoneMaxDigits = 16;

bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

Result<std::optional<std::string>> normalize_phone(const std::optional<std::string>& value) {
  if (!value) return std::optional<std::string>();
  std::string_view text = trim_white_space(*value);
  if (text.empty()) return std::optional<std::string>();
  std::string kept;
  std::size_t digits = 0;
  // Bytes are enough: every allowed character is ASCII, and any byte of a
  // multi-byte character is refused like the character itself.
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (is_ascii_digit(c)) {
      kept += c;
      ++digits;
    } else if (c == '+' && i == 0) {
      kept += c;
    } else if (c != ' ' && c != '(' && c != ')' && c != '-' && c != '.') {
      return fail(kPhoneCharacters);
    }
  }
  if (digits < kPhoneMinDigits || digits > kPhoneMaxDigits) return fail(kPhoneDigits);
  return std::optional<std::string>(std::move(kept));
}

Result<std::int64_t> check_urutan(std::int64_t value) {
  if (value < 0 || value > kUrutanMax) return fail(kUrutanRange);
  return value;
}

std::string format_usage_list(std::span<const UsageItem> items) {
  std::string out;
  for (const UsageItem& item : items) {
    if (item.count <= 0) continue;
    if (!out.empty()) out += ", ";
    out += fmt::format("{} {}", item.count, item.label);
  }
  return out;
}

bool name_exists(Db& db, const NameColumn& column, std::string_view name, std::int64_t exclude_id) {
  // Identifiers come from the fixed NameColumn constants, never from input;
  // COLLATE NOCASE lets SQLite use the tables' case-insensitive name indexes.
  std::string sql = fmt::format("SELECT COUNT(*) FROM {} WHERE {} = ?1 COLLATE NOCASE AND {} != ?2", column.table,
                                column.name_column, column.id_column);
  auto q = db.query(sql);
  q.bind_all(name, exclude_id);
  return q.single_int64() > 0;
}

std::int64_t next_urutan(Db& db, std::string_view table) {
  auto q = db.query(fmt::format("SELECT COALESCE(MAX(urutan), 0) + 1 FROM {}", table));
  return q.single_int64();
}

Result<std::string> read_stored_name(Db& db, std::string_view sql, std::int64_t id, std::string_view not_found) {
  auto q = db.query(sql);
  q.bind_all(id);
  if (!q.step()) return fail(std::string(not_found));
  return q.text(0);
}

Result<std::int64_t> new_urutan(Db& db, std::string_view table, std::optional<std::int64_t> given) {
  if (given) return check_urutan(*given);
  return next_urutan(db, table);
}

std::int64_t count_usage(Db& db, std::string_view sql, std::int64_t id) {
  auto q = db.query(sql);
  q.bind_all(id);
  return q.single_int64();
}

}  // namespace orven::db
