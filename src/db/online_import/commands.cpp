#include "db/online_import.h"

#include "db/online_import/parts.h"

namespace orven::db {
namespace {

// The preview names no acting user and reads any path; only the
// administrator's import page calls it.
constexpr CommandRow kOnlineImportCommands[] = {
    {"db_import_foto_produk", db_import_foto_produk},
    {"db_import_legacy_preview", db_import_legacy_preview, Access::Admin},
    {"db_import_legacy_db", db_import_legacy_db},
};

}  // namespace

std::span<const CommandRow> online_import_commands() { return kOnlineImportCommands; }

}  // namespace orven::db
