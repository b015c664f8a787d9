#pragma once
// Categories: the pick list and the searched list of the category screen,
// create, rename and reorder, delete, and their commands.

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

struct KategoriPick {
  std::int64_t id_kategori = 0;
  std::string nama_kategori;
};

struct KategoriRow {
  std::int64_t id_kategori = 0;
  std::string nama_kategori;
  std::optional<std::string> slug;
  std::int64_t urutan = 0;  // a stored NULL reads as 0
  std::optional<std::string> created_at;
};

// Every category by name in byte order (capitals first).
std::vector<KategoriPick> get_kategori_list(Db& db);

// The categories whose name contains the trimmed search (all for a blank one),
// by position and then name.
std::vector<KategoriRow> get_kategori_all(Db& db, std::string_view search);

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

// db_create_kategori, db_update_kategori, db_delete_kategori, db_get_kategori_list
// and db_get_kategori_all.
std::span<const CommandRow> kategori_commands();

}  // namespace orven::db
