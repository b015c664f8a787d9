#pragma once
// The key-value store sync_metadata and the product count: small generic
// commands with no screen of their own, and the one reader and writer every
// setting kept there goes through.

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/command.h"
#include "db/store/database.h"

namespace orven::db {

// The value stored under the key; nullopt when there is no row or its value
// is NULL. Throws DbError.
std::optional<std::string> read_metadata(Db& db, std::string_view key);

// Stores the value under the key with the local time; a write replaces the
// whole row, so the entry gets a new id every time. Throws DbError.
void write_metadata(Db& db, std::string_view key, std::string_view value);

// db_get_metadata, db_set_metadata, db_count_products.
std::span<const CommandRow> metadata_commands();

}  // namespace orven::db
