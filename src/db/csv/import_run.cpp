// The two passes of a CSV import: a practice run on a throw-away copy that is
// always rolled back, then, only when no row failed there, the real run on
// the live database in one write transaction after a safety snapshot.

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <chrono>

#include "base/log.h"
#include "db/audit_log.h"
#include "db/backup.h"
#include "db/backup_format.h"
#include "db/csv.h"
#include "db/derived/product_search.h"
#include "db/store/front_door.h"
#include "db/store/own_files.h"
#include "db/store/planner_statistics.h"
#include "db/store/task.h"
#include "db/user.h"
#include "platform/memory.h"
#include "platform/private_files.h"
#include "platform/random_uuid.h"

namespace orven::db {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kCsvImportLog = "pos_desktop_lib::db::csv_io";
// Both passes raise the page cache to 64 MiB; the live connection goes back
// to SQLite's default afterwards.
constexpr std::string_view kCsvImportBigCache = "PRAGMA cache_size = -65536;";
constexpr std::string_view kCsvImportNormalCache = "PRAGMA cache_size = -2000;";

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A setting that only speeds the run up: its failure changes nothing else.
void exec_ignoring_failure(Db& db, std::string_view sql) {
  try {
    db.exec(sql);
  } catch (const DbError&) {
  }
}

// A product import stops the counter's search lists for its rows and counts
// them afresh once after them, in its own transaction: row by row, every new
// name takes a number in the search order, and a file of names that all fall
// between two neighbours spreads the numbers around them again and again.
bool pauses_search_lists(CsvEntity entity) { return entity == CsvEntity::Produk; }

// The rows on the practice copy, inside a transaction that is always rolled
// back; the copy's writes need not survive a crash, so they are not synced.
Result<CsvImportReport> run_csv_dry_run(const platform::OwnPath& copy, std::int64_t actor_id, CsvEntity entity,
                                        const ParsedCsv& parsed, bool update) {
  return db_errors_as_failure([&]() -> Result<CsvImportReport> {
    Db db = Db::open(copy);
    exec_ignoring_failure(db, "PRAGMA synchronous = OFF;");
    exec_ignoring_failure(db, "PRAGMA journal_mode = MEMORY;");
    exec_ignoring_failure(db, kCsvImportBigCache);
    Transaction practice(db);
    // Rolled back with the rows, so the lists are never counted here.
    if (pauses_search_lists(entity)) clear_product_search(db);
    CsvImportReport report = import_csv_rows(db, actor_id, entity, parsed, update);
    practice.rollback();
    return report;
  });
}

Result<CsvImportReport> practice_pass(Db& db, const platform::OwnPath& tmp_dir, std::int64_t actor_id, CsvEntity entity,
                                      const ParsedCsv& parsed, bool update) {
  auto start = std::chrono::steady_clock::now();
  platform::OwnPath copy = tmp_dir / fmt::format("{}csv-{}.db", kOwnFilePrefix, platform::random_uuid_text());
  ORVEN_CHECK(write_csv_practice_copy(db, entity, copy));
  Result<CsvImportReport> report = run_csv_dry_run(copy, actor_id, entity, parsed, update);
  remove_temp_database(copy);
  log::info(kCsvImportLog, "CSV {}: latihan {} baris {:.2f} dtk", csv_entity_name(entity), parsed.rows.size(),
            seconds_since(start));
  return report;
}

Result<CsvImportReport> real_pass(Db& db, const platform::OwnPath& backup_dir, std::int64_t actor_id, CsvEntity entity,
                                  const ParsedCsv& parsed, bool update) {
  if (auto ec = platform::create_missing_private_dirs(backup_dir)) {
    return fail(fmt::format("Gagal membuat folder {}: {}", path_text(backup_dir), ec.message()));
  }
  ORVEN_TRY(fs::path snapshot, write_safety_snapshot(db, backup_dir, kOccasionPreImport));
  auto start = std::chrono::steady_clock::now();
  exec_ignoring_failure(db, kCsvImportBigCache);
  std::optional<Transaction> tx;
  try {
    tx.emplace(db, Transaction::Mode::Immediate);
    if (pauses_search_lists(entity)) clear_product_search(db);
  } catch (const DbError& e) {
    tx.reset();
    exec_ignoring_failure(db, kCsvImportNormalCache);
    return fail(e.what());
  }
  CsvImportReport report = import_csv_rows(db, actor_id, entity, parsed, update);
  std::optional<std::string> finish_error;
  if (report.error_count > 0) {
    tx->rollback();
  } else {
    try {
      if (pauses_search_lists(entity)) refill_product_search(db);
      tx->commit();
    } catch (const DbError& e) {
      finish_error = e.what();
    }
  }
  tx.reset();
  if (report.error_count == 0 && !finish_error) refresh_planner_statistics(db);
  exec_ignoring_failure(db, kCsvImportNormalCache);
  if (finish_error) return fail(fmt::format("Gagal menyelesaikan transaksi impor: {}", *finish_error));
  log::info(kCsvImportLog, "CSV {}: penerapan {:.2f} dtk", csv_entity_name(entity), seconds_since(start));
  std::string snapshot_text = path_text(snapshot);
  if (!report.errors.empty()) {
    // The practice pass found no failure, so the live data changed between the passes.
    const CsvRowError& first = report.errors.front();
    return fail(fmt::format(
        "Impor berhenti tak terduga di baris {}: {}. Sebagian baris mungkin sudah tersimpan — pulihkan dari backup {} "
        "bila perlu.",
        first.line, first.message, snapshot_text));
  }
  write_audit_log(db, actor_id, "csv.import", csv_entity_name(entity), 0,
                  Json{{"created", report.created}, {"updated", report.updated}, {"skipped", report.skipped}});
  report.applied = true;
  report.pre_import_backup = std::move(snapshot_text);
  return report;
}

std::string join_keys(const std::vector<std::string>& keys) { return fmt::format("{}", fmt::join(keys, ", ")); }

Result<Json> db_csv_import(const Args& args, const CommandContext& ctx) {
  std::int64_t actor_id = args.i64("actorId");
  std::string entity = args.text("entity");
  fs::path path = args.path("path");
  std::string mode = args.text("mode");
  platform::HandBackFreeMemoryAtEnd hand_back;
  // The file is read whole before the posting turn is taken, so no sale ever
  // waits on it.
  Result<std::string> text = read_csv_text(Road::CsvImport, OwnFiles(ctx.app), path);
  // Products bring opening stock and cost layers: the posting connection.
  return run_task(ctx, kPostingTask, [&](Db& db) -> Result<CsvImportReport> {
    // The actor before the file's verdict: a cashier learns nothing of a
    // path, not even whether it exists.
    ORVEN_CHECK(require_admin(db, actor_id));
    if (!text) return text.failure();
    ORVEN_TRY(platform::OwnPath tmp_dir, get_tmp_dir(ctx.app));
    return import_csv(db, CsvImportPlaces{get_backup_dir(ctx.app), std::move(tmp_dir), {}}, actor_id, entity, *text,
                      mode == "update");
  });
}

constexpr CommandRow kCsvImportCommands[] = {
    {"db_csv_import", db_csv_import, Access::SignedIn, Pool::Blocking},
};

}  // namespace

void to_json(Json& j, const CsvImportReport& report) {
  Json errors = Json::array();
  for (const CsvRowError& e : report.errors) errors.push_back(Json{{"line", e.line}, {"message", e.message}});
  j = Json{
      {"entity", report.entity},
      {"total_rows", report.total_rows},
      {"created", report.created},
      {"updated", report.updated},
      {"skipped", report.skipped},
      {"kategori_dibuat", report.kategori_dibuat},
      {"satuan_dibuat", report.satuan_dibuat},
      {"error_count", report.error_count},
      {"errors", std::move(errors)},
      {"applied", report.applied},
      {"pre_import_backup", json_or_null(report.pre_import_backup)},
  };
}

void remove_temp_database(const fs::path& path) {
  std::error_code ec;
  for (std::string_view suffix : {"", "-wal", "-shm", "-journal"}) {
    fs::path companion = path;
    companion += std::string(suffix);
    fs::remove(companion, ec);
  }
}

Result<CsvImportReport> import_csv(Db& db, const CsvImportPlaces& places, std::int64_t actor_id,
                                   std::string_view entity_name, std::string_view text, bool update) {
  ORVEN_CHECK(require_admin(db, actor_id));
  ORVEN_TRY(CsvEntity entity, parse_csv_entity(entity_name));
  ORVEN_TRY(ParsedCsv parsed, parse_csv_file(text));
  std::vector<std::string> missing = check_csv_headers(entity, parsed);
  if (!missing.empty()) {
    return fail(fmt::format("Kolom wajib tidak ditemukan: {}. Unduh template untuk melihat format yang benar.",
                            join_keys(missing)));
  }
  ORVEN_TRY(CsvImportReport practice, practice_pass(db, places.tmp_dir, actor_id, entity, parsed, update));
  if (practice.error_count > 0) return practice;
  if (places.between_passes) places.between_passes(db);
  return real_pass(db, places.backup_dir, actor_id, entity, parsed, update);
}

std::span<const CommandRow> csv_import_commands() { return kCsvImportCommands; }

}  // namespace orven::db
