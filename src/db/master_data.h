#pragma once
// What the master-data areas (categories, units, suppliers, members) share,
// and the other writers borrow: the validators and write helpers every write
// operation of the system shares, and one page of a searchable list.
//
// Every operation works on the caller's open connection (inside the caller's
// transaction when one is open) and never opens one of its own, so the CSV
// import can run them row by row in its own transaction. The lower-level
// helpers (name_exists, next_urutan, count_usage) throw DbError instead of
// answering a message, which their caller passes on or the command boundary
// answers unchanged.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "base/result.h"
#include "db/store/database.h"

namespace orven::db {

// ---- Validators: pure, one message each ----
//
// The name, code and free-text checks (check_name_chars, require_name,
// require_text, optional_text, ...) are the text rules of db/text_rules.h,
// which every writer includes itself.

// An optional leading "+" and the digits, with spaces, "(", ")", "-" and "."
// dropped; none for no value or a blank one. Fails with the character message
// or with the 6 to 16 digits message.
Result<std::optional<std::string>> normalize_phone(const std::optional<std::string>& value);

// A sort position typed by the user: 0 to 9999.
Result<std::int64_t> check_urutan(std::int64_t value);

inline constexpr const char* kPhoneCharacters = "Nomor telepon hanya boleh berisi angka (boleh diawali +)";
inline constexpr const char* kPhoneDigits = "Nomor telepon harus 6–16 digit";
inline constexpr const char* kUrutanRange = "Urutan harus antara 0 dan 9999";

// One entry of a delete refusal: how many rows of a kind still use a record.
struct UsageItem {
  std::int64_t count = 0;
  std::string_view label;
};

// "3 produk, 12 baris pembelian": the items with a count above zero, in order;
// empty when there is none.
std::string format_usage_list(std::span<const UsageItem> items);

// ---- Write helpers on the caller's connection (fixed identifiers only) ----

// A master table's name column, for the duplicate test.
struct NameColumn {
  std::string_view table;
  std::string_view name_column;
  std::string_view id_column;
};
inline constexpr NameColumn kKategoriNameColumn{"kategori", "nama_kategori", "id_kategori"};
inline constexpr NameColumn kSatuanNameColumn{"data_satuan", "nama_satuan", "id_satuan"};
inline constexpr NameColumn kSupplierNameColumn{"supplier", "nama", "id_supplier"};

// Whether another row than exclude_id holds the name, ASCII letter case ignored.
bool name_exists(Db& db, const NameColumn& column, std::string_view name, std::int64_t exclude_id);

// One more than the largest position of the table (1 when it is empty); not
// limited to 9999. The table is "kategori" or "data_satuan".
std::int64_t next_urutan(Db& db, std::string_view table);

// The text a fixed one-column query with ?1 the id reads, or the message
// not_found when no row has the id.
Result<std::string> read_stored_name(Db& db, std::string_view sql, std::int64_t id, std::string_view not_found);

// The position of a new row: the given one after check_urutan, else next_urutan.
Result<std::int64_t> new_urutan(Db& db, std::string_view table, std::optional<std::int64_t> given);

// The count a fixed counting query with one parameter ?1 answers for id.
std::int64_t count_usage(Db& db, std::string_view sql, std::int64_t id);

// ---- Pages of a list ----

// One page of a searchable, sortable list as the page asks for it. Neither
// page nor limit is clamped: SQLite's rules for LIMIT and OFFSET apply.
struct PageRequest {
  std::int64_t page = 1;
  std::int64_t limit = 0;
  std::string search;
  std::string sort_field;
  std::string sort_dir;
};

template <class Row>
struct Page {
  std::vector<Row> data;
  std::int64_t total = 0;     // every record
  std::int64_t filtered = 0;  // the records matching the search
};

}  // namespace orven::db
