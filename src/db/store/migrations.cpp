/*
 * Brings a database from its stored user_version to the newest schema by walking one ordered table
 * of steps. Each pending step executes its embedded SQL, then the data work registered for that
 * version, and commits together with its number, so after a failure the earlier steps stay and the
 * next run resumes at the failed one. One entry point adds a newer-version check and a safety
 * copy; the other runs the bare steps up to a target and turns a failure into an exception.
 */
#include "db/store/migrations.h"

#include <fmt/format.h>

#include <string>

#include "base/log.h"
#include "db/store/migration_scripts.h"
#include "platform/private_files.h"

namespace orven::db {
namespace {

constexpr std::string_view kMigrationsLog = "pos_desktop_lib::db::migrations";

// Keep the versions ascending, as both runners walk front to back, and the baseline first, as
// apply_baseline_schema takes entry 0. The last version must equal LATEST_SCHEMA_VERSION: with an
// entry 11 and the constant still 10, a migrated file would be refused on the next run as too new.
constexpr MigrationStep kMigrations[] = {
    {1, "baseline", "v001_baseline.sql"},
    {2, "constraints_index_audit_log", "v002_constraints.sql"},
    {3, "users_username_app_secret", "v003_users_username.sql"},
    {4, "transaksi_status_void", "v004_transaksi.sql"},
    {5, "laporan_hpp_snapshot_biaya", "v005_laporan.sql"},
    {6, "nocase_index", "v006_nocase_index.sql"},
    {7, "retur_penjualan", "v007_retur.sql"},
    {8, "kredit_piutang_hutang", "v008_kredit.sql"},
    {9, "hpp_fifo_batch", "v009_fifo.sql"},
    {10, "indeks_tanggal", "v10.sql"},
};

// Columns that an earlier generation of the program added outside the
// baseline script; each is added when missing.
struct BaselineColumn {
  std::string_view label;
  std::string_view sql;
};
// SQLite adds a NOT NULL column only with a non-null default, which existing rows then take;
// server_id has neither, so it reads NULL in them.
constexpr BaselineColumn kBaselineColumns[] = {
    {"data_produk.is_active", "ALTER TABLE data_produk ADD COLUMN is_active INTEGER NOT NULL DEFAULT 1"},
    {"member.total_point", "ALTER TABLE member ADD COLUMN total_point INTEGER NOT NULL DEFAULT 0"},
    {"member.total_point_earned", "ALTER TABLE member ADD COLUMN total_point_earned INTEGER NOT NULL DEFAULT 0"},
    {"member.total_point_used", "ALTER TABLE member ADD COLUMN total_point_used INTEGER NOT NULL DEFAULT 0"},
    {"penjualan.point_didapat", "ALTER TABLE penjualan ADD COLUMN point_didapat INTEGER NOT NULL DEFAULT 0"},
    {"penjualan.point_digunakan", "ALTER TABLE penjualan ADD COLUMN point_digunakan INTEGER NOT NULL DEFAULT 0"},
    {"penjualan.potongan_point", "ALTER TABLE penjualan ADD COLUMN potongan_point INTEGER NOT NULL DEFAULT 0"},
    {"point_log.is_synced", "ALTER TABLE point_log ADD COLUMN is_synced INTEGER NOT NULL DEFAULT 0"},
    {"point_log.server_id", "ALTER TABLE point_log ADD COLUMN server_id INTEGER"},
};

std::string_view script_text(std::string_view file_name) {
  for (const auto& script : migration_scripts()) {
    if (script.file_name == file_name) return script.text;
  }
  throw DbError(fmt::format("skrip migrasi {} tidak ada di program", file_name), SQLITE_INTERNAL);
}

void apply_baseline_schema(Db& db) {
  db.exec(script_text(kMigrations[0].script));
  for (const auto& column : kBaselineColumns) {
    try {
      db.exec(column.sql);
      // A blank schema built in memory to compare a file with is no shop's.
      if (!db.is_memory()) log::info(kMigrationsLog, "v1: kolom ditambahkan: {}", column.label);
    } catch (const DbError& e) {
      // SQLite has no ADD COLUMN IF NOT EXISTS, so a column already there is recognised by the
      // error text; any other error goes on to run_step.
      if (std::string_view(e.what()).find("duplicate column") == std::string_view::npos) throw;
    }
  }
}

// Runs one step's work inside the caller's transaction: its script, then the
// areas' data work of that version. Throws DbError, or answers the data
// work's own failure.
Status apply_step(Db& db, const MigrationStep& step, const SchemaHooks& hooks) {
  // The baseline returns before the data steps, so a DataStep numbered 1 would not run.
  if (step.version == 1) {
    apply_baseline_schema(db);
    return ok();
  }
  db.exec(script_text(step.script));
  for (const DataStep& data : hooks.data_steps) {
    if (data.version != step.version) continue;
    auto done = data.run(db);
    if (!done) return done.failure();
  }
  return ok();
}

// Looks for the table, not for rows in it: an empty data_produk already counts as data worth a
// safety copy.
bool holds_data(Db& db) {
  return db.query("SELECT COUNT(*) FROM sqlite_master WHERE type='table' AND name='data_produk'")
             .first_int64()
             .value_or(0) > 0;
}

// One step in its own transaction together with its version number.
Status run_step(Db& db, const MigrationStep& step, const SchemaHooks& hooks) {
  Transaction txn(db, Transaction::Mode::Deferred);
  try {
    auto applied = apply_step(db, step, hooks);
    if (!applied) return fail(fmt::format("Migrasi v{} ({}) gagal: {}", step.version, step.name, applied.error()));
  } catch (const DbError& e) {
    return fail(fmt::format("Migrasi v{} ({}) gagal: {}", step.version, step.name, e.what()));
  }
  // user_version is part of the database file and follows the transaction, so the number and the
  // schema change land together; the failure returns above leave before both this and the commit.
  db.exec(fmt::format("PRAGMA user_version = {};", step.version));
  txn.commit();
  return ok();
}

}  // namespace

std::span<const MigrationStep> migration_steps() { return kMigrations; }

std::int64_t read_schema_version(Db& db) {
  auto q = db.query("PRAGMA user_version");
  q.step();
  return q.int64(0);
}

Result<MigrationOutcome> run_migration_steps(Db& db, const std::optional<platform::OwnPath>& backup_dir,
                                             const SchemaHooks& hooks) {
  return db_errors_as_failure([&]() -> Result<MigrationOutcome> {
    MigrationOutcome outcome;
    outcome.from_version = outcome.to_version = read_schema_version(db);
    if (outcome.from_version > LATEST_SCHEMA_VERSION) {
      return fail(
          fmt::format("Database ini dibuat oleh versi aplikasi yang lebih baru (skema v{}, aplikasi ini hanya "
                      "mengenal v{}). Perbarui aplikasi sebelum membuka data ini.",
                      outcome.from_version, LATEST_SCHEMA_VERSION));
    }
    // What a killed earlier start left of its safety copy goes.
    if (backup_dir) platform::remove_stale_partials(*backup_dir);
    bool pending = false;
    // Settled before the loop so that the copy precedes the first change and an up-to-date file
    // gets none. From version 7, steps 8, 9 and 10 run, giving applied_count 3 and to_version 10.
    for (const auto& step : kMigrations) pending = pending || step.version > outcome.from_version;
    if (pending) {
      if (backup_dir && holds_data(db)) ORVEN_CHECK(hooks.safety_copy(db, *backup_dir, outcome.from_version));
      for (const auto& step : kMigrations) {
        if (step.version <= outcome.from_version) continue;
        ORVEN_CHECK(run_step(db, step, hooks));
        log::info(kMigrationsLog, "Migrasi skema v{} ({}) diterapkan", step.version, step.name);
        outcome.to_version = step.version;
        ++outcome.applied_count;
      }
    }
    // Runs even when no step was pending, and after the steps, so it finds the newest schema.
    hooks.unversioned(db);
    return outcome;
  });
}

void apply_migration_steps(Db& db, std::int64_t target, const SchemaHooks& hooks) {
  std::int64_t current = read_schema_version(db);
  for (const auto& step : kMigrations) {
    // With a file at 3 and a target of 6, steps 4, 5 and 6 run; a target at or below the current
    // version changes nothing.
    if (step.version <= current || step.version > target) continue;
    auto done = run_step(db, step, hooks);
    // run_step has already reduced the cause to text, so a generic code stands in for the original
    // one.
    if (!done) throw DbError(done.error(), SQLITE_ERROR);
  }
}

}  // namespace orven::db
