#pragma once
// The key-value store sync_metadata: the one reader and writer every setting
// kept there goes through.

#include <optional>
#include <string>
#include <string_view>

#include "db/store/database.h"

namespace orven::db {

// The value stored under the key; nullopt when there is no row or its value
// is NULL. Throws DbError.
std::optional<std::string> read_metadata(Db& db, std::string_view key);

// The value stored under the key as db_get_metadata answers it: nullopt when
// there is no row; a NULL value throws DbError "Invalid column type Null at
// index: 0, name: value".
std::optional<std::string> read_metadata_text(Db& db, std::string_view key);

// Stores the value under the key with the local time; a write replaces the
// whole row, so the entry gets a new id every time. Throws DbError.
void write_metadata(Db& db, std::string_view key, std::string_view value);

}  // namespace orven::db
