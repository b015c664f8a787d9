#pragma once
// Suppliers: the paged list of the supplier screen, create, update, delete,
// and their commands.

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

struct SupplierRow {
  std::int64_t id_supplier = 0;
  std::optional<std::string> nama;
  std::optional<std::string> alamat;
  std::optional<std::string> telepon;
  std::optional<std::string> created_at;
};

// Searched in name, telephone and address; sorted by "created_at", "telepon" or else the name.
Page<SupplierRow> get_supplier_paginated(Db& db, const PageRequest& request);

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

// db_get_supplier_paginated, db_create_supplier, db_update_supplier and
// db_delete_supplier.
std::span<const CommandRow> supplier_commands();

}  // namespace orven::db
