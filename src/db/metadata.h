#pragma once
// The key-value store sync_metadata and the product count: small generic
// commands with no screen of their own.

#include <span>

#include "app/command.h"

namespace orven::db {

// db_get_metadata, db_set_metadata, db_count_products.
std::span<const CommandRow> metadata_commands();

}  // namespace orven::db
