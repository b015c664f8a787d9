#pragma once
// The command functions that the online-edition import's table lists.

#include "base/command.h"

namespace orven::db {

Result<Json> db_import_foto_produk(const Args& args, const CommandContext& ctx);
Result<Json> db_import_legacy_preview(const Args& args, const CommandContext& ctx);
Result<Json> db_import_legacy_db(const Args& args, const CommandContext& ctx);

}  // namespace orven::db
