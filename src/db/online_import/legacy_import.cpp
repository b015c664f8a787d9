// The online edition's database brought in: its tables replace this shop's
// business data in one transaction, read from a private copy of the file so
// the user's file is never locked or changed.

#include <sqlite3.h>

#include <fmt/format.h>

#include <algorithm>
#include <optional>
#include <string>

#include "base/log.h"
#include "db/backup.h"
#include "db/backup_format.h"
#include "db/derived/derived_data.h"
#include "db/fifo.h"
#include "db/intake.h"
#include "db/online_import.h"
#include "db/online_import/parts.h"
#include "db/produk.h"
#include "db/store/connection.h"
#include "db/store/own_files.h"
#include "db/store/planner_statistics.h"
#include "db/store/task.h"
#include "db/stored_rules.h"
#include "db/user.h"
#include "platform/private_files.h"
#include "platform/random_uuid.h"

namespace orven::db {
namespace {

namespace fs = std::filesystem;

constexpr const char* kLegacyAttachFailed = "Gagal membuka sumber untuk impor: {}";
constexpr const char* kLegacyUmumWarning = "{} produk tanpa kategori dimasukkan ke kategori 'Umum'";
constexpr const char* kLegacyNoUsers = "Sumber tidak berisi user — aplikasi akan meminta setup awal (buat admin baru).";
constexpr const char* kLegacyNoActiveAdmin =
    "Tidak ada admin aktif di data yang diimpor (level 1). Anda tidak akan bisa membuka menu admin — periksa kolom "
    "level/is_active user di sumber.";
constexpr const char* kLegacyRecoveryKey =
    "Recovery key admin tidak ikut diimpor. Buat yang baru lewat menu Kelola User agar lupa password tetap bisa "
    "dipulihkan.";
constexpr const char* kLegacyBrokenRelations =
    "{} baris memiliki relasi putus (data lama tidak konsisten) — tetap diimpor";

// A name of the list that is a view in the source is no table to copy.
constexpr std::string_view kLegacyIsTable = "SELECT COUNT(*) FROM legacy.sqlite_master WHERE type='table' AND name=?1";

constexpr std::string_view kLegacyRepairs[] = {
    "INSERT OR IGNORE INTO data_satuan (id_satuan, nama_satuan, urutan) VALUES (1, 'PCS', 1)",
    "INSERT OR IGNORE INTO point_setting (id, is_active, nominal_per_point, allow_diskon, nilai_per_point, "
    "min_redeem_diskon, allow_hadiah, min_redeem_hadiah, expired_hari, point_saat_diskon) "
    "VALUES (1, 1, 10000, 1, 100, 10, 1, 50, 365, 1)",
};
constexpr std::string_view kLegacyLaterRepairs[] = {
    "UPDATE penjualan_detail SET konversi_copy = COALESCE((SELECT s.konversi FROM data_produk_satuan s "
    "WHERE s.id_produk = penjualan_detail.id_produk AND s.id_satuan = penjualan_detail.id_satuan "
    "ORDER BY s.rowid LIMIT 1), 1) WHERE konversi_copy IS NULL",
    "UPDATE penjualan SET is_synced = 1",
    "UPDATE penjualan_detail SET is_synced = 1",
    "UPDATE pembelian SET is_synced = 1",
    "UPDATE pembelian_detail SET is_synced = 1",
    "UPDATE point_log SET is_synced = 1",
};

std::string join_quoted(const std::vector<std::string>& names, bool with_expr, std::string_view table) {
  std::string out;
  for (const std::string& name : names) {
    if (!out.empty()) out += ", ";
    out += with_expr ? legacy_select_expr(table, name) : "\"" + name + "\"";
  }
  return out;
}

// Copies one table over the columns both sides have; none when it was not
// copied (the table goes to `missing_tables`).
Result<std::optional<LegacyTableReport>> copy_legacy_table(Db& db, std::string_view table) {
  if (db.query(kLegacyIsTable).bind_all(table).single_int64() == 0) return std::optional<LegacyTableReport>();
  ORVEN_TRY(std::vector<std::string> source, table_columns(db, "legacy", table));
  if (source.empty()) return std::optional<LegacyTableReport>();
  ORVEN_TRY(std::vector<std::string> target, table_columns(db, "main", table));
  if (target.empty()) return std::optional<LegacyTableReport>();
  auto in = [](const std::vector<std::string>& list, const std::string& name) {
    return std::find(list.begin(), list.end(), name) != list.end();
  };
  // Only the target's own names enter the statement; the source's names are
  // reported, never run.
  std::vector<std::string> common;
  for (const std::string& name : target) {
    if (in(source, name)) common.push_back(name);
  }
  if (common.empty()) return std::optional<LegacyTableReport>();
  LegacyTableReport report{std::string(table), 0, 0, {}};
  for (const std::string& name : source) {
    if (!in(target, name)) report.dropped_columns.push_back(name);
  }
  std::string sql = fmt::format("INSERT INTO main.{} ({}) SELECT {} FROM legacy.{}", table,
                                join_quoted(common, false, table), join_quoted(common, true, table), table);
  try {
    report.imported = db.query_uncached(sql).run();
  } catch (const DbError& e) {
    return fail(intake_import_refusal(table, e.what()));
  }
  report.source_rows = count_table_rows(db, "legacy", table);
  return std::optional<LegacyTableReport>(std::move(report));
}

void add_user_warnings(Db& db, LegacyImportReport& report) {
  report.has_active_admin = db.query("SELECT COUNT(*) FROM users WHERE level = 1 AND is_active = 1").single_int64() > 0;
  if (db.query("SELECT COUNT(*) FROM users").single_int64() == 0) {
    report.warnings.emplace_back(kLegacyNoUsers);
    return;
  }
  if (!report.has_active_admin) report.warnings.emplace_back(kLegacyNoActiveAdmin);
  report.warnings.emplace_back(kLegacyRecoveryKey);
}

// Rows of the imported data whose references point nowhere. Only the
// application's own schema is checked: the source's declared references are
// no concern of the import.
std::int64_t broken_relations(Db& db) {
  Query check = db.query_uncached("PRAGMA main.foreign_key_check");
  std::int64_t rows = 0;
  try {
    while (check.step()) ++rows;
  } catch (const DbError&) {
    // A failing step ends the count; what was counted stands.
  }
  return rows;
}

// Guards the connection against a hostile attached schema while it lives,
// and puts back what it found when it ends.
class LegacyGuard {
 public:
  explicit LegacyGuard(Db& db) : db_(db) {
    sqlite3_db_config(db_.raw(), SQLITE_DBCONFIG_DEFENSIVE, -1, &defensive_);
    sqlite3_db_config(db_.raw(), SQLITE_DBCONFIG_TRUSTED_SCHEMA, -1, &trusted_schema_);
    sqlite3_db_config(db_.raw(), SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(db_.raw(), SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
  }
  LegacyGuard(const LegacyGuard&) = delete;
  LegacyGuard& operator=(const LegacyGuard&) = delete;
  ~LegacyGuard() {
    sqlite3_db_config(db_.raw(), SQLITE_DBCONFIG_DEFENSIVE, defensive_, nullptr);
    sqlite3_db_config(db_.raw(), SQLITE_DBCONFIG_TRUSTED_SCHEMA, trusted_schema_, nullptr);
  }

 private:
  Db& db_;
  int defensive_ = 0;
  int trusted_schema_ = 1;
};

}  // namespace

void to_json(Json& j, const LegacyTableReport& report) {
  j = Json{{"table", report.table},
           {"source_rows", report.source_rows},
           {"imported", report.imported},
           {"dropped_columns", report.dropped_columns}};
}

void to_json(Json& j, const LegacyImportReport& report) {
  Json tables = Json::array();
  for (const LegacyTableReport& t : report.tables) tables.push_back(Json(t));
  j = Json{{"tables", std::move(tables)},
           {"missing_tables", report.missing_tables},
           {"warnings", report.warnings},
           {"has_active_admin", report.has_active_admin},
           {"pre_import_backup", report.pre_import_backup ? Json(*report.pre_import_backup) : Json()}};
}

Result<std::vector<std::string>> table_columns(Db& db, std::string_view schema, std::string_view table) {
  return db_errors_as_failure([&]() -> Result<std::vector<std::string>> {
    std::vector<std::string> names;
    // Both names come from fixed lists, never from input.
    Query q = db.query_uncached(fmt::format("PRAGMA {}.table_info({})", schema, table));
    while (q.step()) names.push_back(q.text(1));  // cid, name, type, ...
    return names;
  });
}

std::string legacy_select_expr(std::string_view table, std::string_view column) {
  if (table == "data_satuan" && column == "nama_satuan") return "TRIM(nama_satuan)";
  if (table == "kategori" && column == "nama_kategori") return "TRIM(nama_kategori)";
  if (table == "member" && column == "kode_member") return "NULLIF(TRIM(kode_member), '')";
  // A value of the online edition's in another form than its writer's here
  // (a promotion's times), made into it as its domain declares.
  if (const StoredDomain* domain = stored_domain(table, column); domain && !domain->imported.empty())
    return fmt::format(fmt::runtime(domain->imported), fmt::arg("c", fmt::format("\"{}\"", column)));
  return fmt::format("\"{}\"", column);
}

Result<LegacyImportReport> copy_legacy_tables(Db& db) {
  // Refused before the write lock is taken and anything is deleted.
  ORVEN_CHECK(check_intake(db, "legacy", IntakeRoad::Import));
  return db_errors_as_failure([&]() -> Result<LegacyImportReport> {
    // The write lock first: no other writer slips in between the wipe and
    // the copy, and a busy database fails before anything is deleted.
    Transaction tx(db, Transaction::Mode::Immediate);
    ORVEN_CHECK(wipe_business_data(db));
    // The copied rows are counted into the derived data once, at the end,
    // not followed row by row.
    clear_derived_data(db);
    // With foreign keys off the wipe's deletion of the accounts does not take
    // their ticket values along; left behind, a ticket of a removed account
    // would pass for an imported account of the same id.
    ensure_ticket_nonce_table(db);
    db.exec("DELETE FROM actor_ticket_nonce");
    db.exec("DELETE FROM point_setting");
    db.exec("DELETE FROM data_satuan");
    LegacyImportReport report;
    for (std::string_view table : LEGACY_TABLES) {
      ORVEN_TRY(std::optional<LegacyTableReport> copied, copy_legacy_table(db, table));
      if (copied)
        report.tables.push_back(std::move(*copied));
      else
        report.missing_tables.emplace_back(table);
    }
    for (std::string_view sql : kLegacyRepairs) db.exec(sql);
    std::int64_t into_umum = place_products_without_category(db);
    if (into_umum > 0) report.warnings.push_back(fmt::format(kLegacyUmumWarning, into_umum));
    for (std::string_view sql : kLegacyLaterRepairs) db.exec(sql);
    ORVEN_CHECK(rebuild_fifo(db));
    refill_derived_data(db);
    add_user_warnings(db, report);
    if (std::int64_t broken = broken_relations(db); broken > 0) {
      report.warnings.push_back(fmt::format(kLegacyBrokenRelations, broken));
    }
    tx.commit();
    return report;
  });
}

void cleanup_legacy_import(Db& db) {
  sqlite3_exec(db.raw(), "DETACH DATABASE legacy;", nullptr, nullptr, nullptr);
  sqlite3_exec(db.raw(), "PRAGMA foreign_keys = ON;", nullptr, nullptr, nullptr);
}

Status check_legacy_actor(Db& db, std::int64_t actor_id) {
  ORVEN_TRY(std::int64_t users, db_errors_as_failure([&]() -> Result<std::int64_t> {
              return db.query("SELECT COUNT(*) FROM users").single_int64();
            }));
  if (users > 0) ORVEN_CHECK(require_admin(db, actor_id));
  return ok();
}

Result<LegacyImportReport> import_legacy_database(Db& db, const platform::OwnPath& backup_dir, LegacySource checked,
                                                  std::int64_t actor_id) {
  ORVEN_CHECK(check_legacy_actor(db, actor_id));
  // The copy that was checked is the one attached.
  { Db closed = std::move(checked.db); }
  std::optional<fs::path> safety_copy;
  if (database_has_data(db)) {
    if (auto ec = platform::create_missing_private_dirs(backup_dir)) {
      return fail(fmt::format("Gagal membuat folder {}: {}", path_text(backup_dir), ec.message()));
    }
    ORVEN_TRY(safety_copy, write_safety_snapshot(db, backup_dir, kOccasionPreImport));
  }
  LegacyGuard guard(db);
  Result<LegacyImportReport> report = [&]() -> Result<LegacyImportReport> {
    try {
      attach_foreign_copy(db, checked.copy, "legacy");
    } catch (const DbError& e) {
      return fail(fmt::format(kLegacyAttachFailed, e.what()));
    }
    ORVEN_CHECK(db_errors_as_failure([&]() -> Status {
      db.exec("PRAGMA foreign_keys = OFF;");
      return ok();
    }));
    return copy_legacy_tables(db);
  }();
  cleanup_legacy_import(db);
  if (!report) return report;
  // Once the source is detached, so that only this file's tables are measured.
  refresh_planner_statistics(db);
  if (safety_copy) report->pre_import_backup = path_text(*safety_copy);
  return report;
}

Result<Json> db_import_legacy_db(const Args& args, const CommandContext& ctx) {
  std::int64_t actor_id = args["actorId"].opt_i64().value_or(0);
  fs::path path = args.path("path");
  // Who may import, on a connection given back before the file is read: a
  // cashier never gets a file copied; the file is read and checked before
  // the posting turn is taken, so no sale waits on it.
  ORVEN_CHECK(db_errors_as_failure([&]() -> Status {
    Db db = open_db_connection(ctx.app);
    return check_legacy_actor(db, actor_id);
  }));
  ORVEN_TRY(platform::OwnPath tmp_dir, get_tmp_dir(ctx.app));
  ORVEN_TRY(ForeignCopy copy, copy_legacy_source(Road::LegacyImport, OwnFiles(ctx.app), path, tmp_dir));
  ORVEN_TRY(LegacySource checked, open_legacy_source(std::move(copy)));
  // It replaces every sale, stock movement and point: the posting connection.
  return run_task(ctx, kPostingTask, [&](Db& db) -> Result<LegacyImportReport> {
    ORVEN_TRY(LegacyImportReport report,
              import_legacy_database(db, get_backup_dir(ctx.app), std::move(checked), actor_id));
    log::info(kImportLog, "Impor data lama selesai: {} tabel", report.tables.size());
    return report;
  });
}

}  // namespace orven::db
