#pragma once
// Units of measure: the searched list of the unit screen, create, rename and
// reorder, delete, and their commands.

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

struct SatuanRow {
  std::int64_t id_satuan = 0;
  std::string nama_satuan;
  std::int64_t urutan = 0;  // a stored NULL reads as 0
  std::optional<std::string> created_at;
};

// The units whose name contains the trimmed search, by position and then name.
std::vector<SatuanRow> get_satuan_all(Db& db, std::string_view search);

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

// db_create_satuan, db_update_satuan, db_delete_satuan and db_get_satuan_all.
std::span<const CommandRow> satuan_commands();

}  // namespace orven::db
