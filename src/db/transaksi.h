#pragma once
// Voids of recorded sales and purchases: the document stays, marked 'void'
// with time, reason and user, and its stock and cost effects are taken back.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/command.h"
#include "app/result.h"
#include "db/database.h"

namespace orven::db {

// Voids a live purchase without active payments for an active Admin, refused
// when its goods were sold since; answers the (always empty) warning list.
Result<std::vector<std::string>> void_purchase(Db& db, std::int64_t actor_id, std::int64_t id_pembelian,
                                               std::string_view alasan);

// db_void_pembelian.
std::span<const CommandRow> transaksi_commands();

}  // namespace orven::db
