#pragma once
// Writing the master data: the validators and write helpers every write
// operation of the system shares, the member codes, and
// the create, update and delete operations of categories, units, suppliers and
// members.
//
// Every operation works on the caller's open connection (inside the caller's
// transaction when one is open) and never opens one of its own, so the CSV
// import can run them row by row in its own transaction. The create, update,
// delete and name reads answer a value or one message, a database failure
// included (SQLite's text). The lower-level helpers (name_exists, next_urutan,
// count_usage and the member-code functions) throw DbError instead, which
// their caller passes on or the command boundary answers unchanged.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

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

// ---- Member codes ----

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

// ---- Categories ----

struct KategoriInput {
  std::string nama_kategori;
  std::optional<std::int64_t> urutan;
};

Result<std::int64_t> create_kategori(Db& db, std::int64_t actor_id, const KategoriInput& input);
Status update_kategori(Db& db, std::int64_t actor_id, std::int64_t id, const KategoriInput& input);
Status delete_kategori(Db& db, std::int64_t actor_id, std::int64_t id);
// The stored name, or "Kategori tidak ditemukan".
Result<std::string> get_kategori_name(Db& db, std::int64_t id);
// ASCII letters in lower case and digits, other runs as one "-"; "kategori" when empty.
std::string slugify_kategori(std::string_view name);

// ---- Units of measure ----

struct SatuanInput {
  std::string nama_satuan;
  std::optional<std::int64_t> urutan;
};

// Unit 1, which is never deleted.
inline constexpr std::int64_t kBuiltInSatuan = 1;

Result<std::int64_t> create_satuan(Db& db, std::int64_t actor_id, const SatuanInput& input);
Status update_satuan(Db& db, std::int64_t actor_id, std::int64_t id, const SatuanInput& input);
Status delete_satuan(Db& db, std::int64_t actor_id, std::int64_t id);
// The stored name, or "Satuan tidak ditemukan".
Result<std::string> get_satuan_name(Db& db, std::int64_t id);

// ---- Suppliers ----

struct SupplierInput {
  std::string nama;
  std::optional<std::string> alamat;
  std::optional<std::string> telepon;
};

Result<std::int64_t> create_supplier(Db& db, std::int64_t actor_id, const SupplierInput& input);
Status update_supplier(Db& db, std::int64_t actor_id, std::int64_t id, const SupplierInput& input);
Status delete_supplier(Db& db, std::int64_t actor_id, std::int64_t id);
// The stored name (empty for NULL), or "Supplier tidak ditemukan".
Result<std::string> get_supplier_name(Db& db, std::int64_t id);

// ---- Members ----

struct MemberInput {
  std::optional<std::string> kode_member;
  std::string nama;
  std::optional<std::string> alamat;
  std::optional<std::string> telepon;
};

Result<std::int64_t> create_member(Db& db, std::int64_t actor_id, const MemberInput& input);
Status update_member(Db& db, std::int64_t actor_id, std::int64_t id, const MemberInput& input);
Status delete_member(Db& db, std::int64_t actor_id, std::int64_t id);

}  // namespace orven::db
