#pragma once
// The audit log: the append-only journal of changes that every write
// operation of the system adds its row to, below every area that writes.

#include <cstdint>
#include <string_view>

#include "base/json.h"
#include "db/store/database.h"

namespace orven::db {

// Appends one audit_log row with the detail as compact JSON in insertion
// order. Never fails its caller: a failed insert is logged as the warning
// "Gagal menulis audit_log ({aksi}): {error}".
void write_audit_log(Db& db, std::int64_t user_id, std::string_view aksi, std::string_view tabel, std::int64_t ref_id,
                     const Json& detail);

// The same row, with the warning written under the given log target: the
// user module's twin writer reports under its own module.
void write_audit_log_logged_as(std::string_view log_target, Db& db, std::int64_t user_id, std::string_view aksi,
                               std::string_view tabel, std::int64_t ref_id, const Json& detail);

}  // namespace orven::db
