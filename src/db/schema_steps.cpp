#include "db/schema_steps.h"

#include <fmt/format.h>

#include <string>

#include "base/log.h"
#include "db/backup_format.h"
#include "db/codec/unicode_text.h"
#include "db/derived/derived_data.h"
#include "db/fifo.h"
#include "db/snapshot.h"
#include "db/store/connection_gate.h"
#include "db/user.h"
#include "platform/private_files.h"

namespace orven::db {
namespace {

constexpr std::string_view kMigrationsLog = "pos_desktop_lib::db::migrations";

// v9 brings the FIFO batches: they are rebuilt from the stock history.
Status rebuild_fifo_step(Db& db) {
  auto rebuilt = rebuild_fifo(db);
  if (!rebuilt) return rebuilt.failure();
  return ok();
}

constexpr DataStep kDataSteps[] = {
    {9, rebuild_fifo_step},
};

// The copy is written under a temporary name and linked to its final name
// only once complete and on disk: a start killed meanwhile never leaves a
// file under a backup's name that would open as an empty shop.
Status write_safety_copy(Db& db, const platform::OwnPath& backup_dir, std::int64_t from_version) {
  if (auto ec = platform::create_private_dirs(backup_dir))
    return fail(fmt::format("Gagal membuat folder backup {}: {}", path_text(backup_dir), ec.message()));
  // One name only, refused when taken: the run stops rather than count on.
  BackupName name =
      BackupName::take_first_form(backup_dir, fmt::format("{}v{}-", kPreMigratePrefix, from_version), kPlainSuffix);
  std::string target_text = path_text(name.path());
  auto failed = [&](std::string_view why) {
    return fail(fmt::format("Gagal membuat cadangan sebelum migrasi ({}): {}. Migrasi dibatalkan agar data aman.",
                            target_text, why));
  };
  if (auto why = write_snapshot(db, backup_dir, name)) return failed(*why);
  log::info(kMigrationsLog, "Cadangan pre-migrate dibuat: {}", target_text);
  return ok();
}

constexpr SchemaHooks kSchemaHooks = {kDataSteps, write_safety_copy, ensure_unversioned_tables};

}  // namespace

void ensure_unversioned_tables(Db& db) {
  ensure_ticket_nonce_table(db);
  ensure_derived_data(db);
}

Result<MigrationOutcome> run_migrations(Db& db, const std::optional<platform::OwnPath>& backup_dir) {
  return run_migration_steps(db, backup_dir, kSchemaHooks);
}

void apply_schema_steps(Db& db, std::int64_t target) { apply_migration_steps(db, target, kSchemaHooks); }

void migrate_to(Db& db, std::int64_t target) {
  apply_schema_steps(db, target);
  if (target >= LATEST_SCHEMA_VERSION) ensure_unversioned_tables(db);
}

}  // namespace orven::db
