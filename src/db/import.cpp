#include "db/import.h"

#include "db/import/parts.h"

namespace orven::db {
namespace {

// The preview names no acting user and reads any path; only the
// administrator's import page calls it.
constexpr CommandRow kImportCommands[] = {
    {"db_import_foto_produk", db_import_foto_produk},
    {"db_import_legacy_preview", db_import_legacy_preview, Access::Admin},
    {"db_import_legacy_db", db_import_legacy_db},
};

}  // namespace

std::span<const CommandRow> import_commands() { return kImportCommands; }

}  // namespace orven::db
