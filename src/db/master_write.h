#pragma once
// Shared write helpers of the master data, and the audit-log writer that
// every module appends its journal rows with.

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string_view>

#include "db/database.h"

namespace orven::db {

// Appends one audit_log row on the caller's connection (inside its
// transaction when one is open). Never fails to its caller: a failed insert
// is logged as a warning under this module's log target.
void write_audit_log(Db& db, std::int64_t user_id, std::string_view aksi, std::string_view tabel, std::int64_t ref_id,
                     const nlohmann::ordered_json& detail);

// The same row, with the warning written under the given log target (for a
// module that keeps a twin writer of its own).
void write_audit_log_logged_as(std::string_view log_target, Db& db, std::int64_t user_id, std::string_view aksi,
                               std::string_view tabel, std::int64_t ref_id, const nlohmann::ordered_json& detail);

}  // namespace orven::db
