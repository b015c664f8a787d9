// The throw-away copy a CSV import practises on. Products get the whole file:
// their writers read units, stock, cost layers and history. The rows of
// members, suppliers and categories read only the acting user and their own
// table, so their copy holds the whole schema (every table, index and
// trigger, so every statement runs as on the live file) with only those
// tables filled: on a shop with years of sales that is a few megabytes
// written instead of the whole file.

#include <fmt/format.h>

#include <array>

#include "db/backup.h"
#include "db/backup_format.h"
#include "db/csv.h"

namespace orven::db {
namespace {

namespace fs = std::filesystem;

// The tables whose rows the member, supplier and category rules read; every
// other table of their copy is empty.
constexpr std::array<std::string_view, 2> kCsvPracticeMemberTables = {"users", "member"};
constexpr std::array<std::string_view, 2> kCsvPracticeSupplierTables = {"users", "supplier"};
constexpr std::array<std::string_view, 2> kCsvPracticeKategoriTables = {"users", "kategori"};

constexpr std::string_view kCsvPracticeLiveSchema = "orven_live";
// Tables first (their rows are copied before any index is built), then
// indexes, triggers and views in the order the live file made them. A
// virtual table makes its own shadow tables, empty like the tables not
// carried, so theirs are left out.
constexpr std::string_view kCsvPracticeSelectSchema =
    "SELECT type, name, sql FROM orven_live.sqlite_master WHERE sql IS NOT NULL AND name NOT LIKE 'sqlite\\_%' "
    "ESCAPE '\\' AND name NOT IN (SELECT name FROM pragma_table_list WHERE schema = 'orven_live' AND type = 'shadow') "
    "ORDER BY CASE type WHEN 'table' THEN 0 ELSE 1 END, rowid";
constexpr std::string_view kCsvPracticeHasSequence =
    "SELECT COUNT(*) FROM orven_live.sqlite_master WHERE name = 'sqlite_sequence'";

struct CsvPracticeSchemaRow {
  std::string type;
  std::string name;
  std::string sql;
};

std::span<const std::string_view> carried_tables(CsvEntity entity) {
  switch (entity) {
    case CsvEntity::Member:
      return kCsvPracticeMemberTables;
    case CsvEntity::Supplier:
      return kCsvPracticeSupplierTables;
    case CsvEntity::Kategori:
      return kCsvPracticeKategoriTables;
    case CsvEntity::Produk:
      break;
  }
  return {};
}

// The trimmed copy, written through a connection of its own that reads the
// live file attached; the reads are one read transaction, so the copy is one
// consistent moment of the live data. Answers SQLite's error text.
std::optional<std::string> write_trimmed_copy(Db& live, const platform::OwnPath& target,
                                              std::span<const std::string_view> tables) {
  try {
    Db copy = Db::open(target);
    // Nothing in the copy needs to survive a crash.
    copy.exec("PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF;");
    attach_main_file_of(copy, live, kCsvPracticeLiveSchema);
    std::optional<Transaction> reading;
    reading.emplace(copy);
    std::vector<CsvPracticeSchemaRow> schema;
    {
      Query q = copy.query_uncached(kCsvPracticeSelectSchema);
      while (q.step()) schema.push_back({q.text(0), q.text(1), q.text(2)});
    }
    auto run_schema = [&](bool tables_only) {
      for (const CsvPracticeSchemaRow& row : schema) {
        if ((row.type == "table") == tables_only) copy.exec(row.sql);
      }
    };
    run_schema(true);
    for (std::string_view table : tables) {
      // The names are the fixed ones listed above.
      copy.exec(fmt::format("INSERT INTO main.{0} SELECT * FROM {1}.{0}", table, kCsvPracticeLiveSchema));
    }
    if (copy.query_uncached(kCsvPracticeHasSequence).single_int64() > 0) {
      // The copied rows have already set their tables' counters; the live
      // file's counters (above a deleted highest id too) replace them all.
      copy.exec(
          "DELETE FROM main.sqlite_sequence; "
          "INSERT INTO main.sqlite_sequence SELECT * FROM orven_live.sqlite_sequence");
    }
    run_schema(false);
    std::int64_t version = copy.query_uncached("PRAGMA orven_live.user_version").single_int64();
    copy.exec(fmt::format("PRAGMA main.user_version = {}", version));
    reading->commit();
    reading.reset();
    copy.exec("DETACH DATABASE orven_live");
  } catch (const DbError& e) {
    return std::string(e.what());
  }
  return std::nullopt;
}

}  // namespace

Status write_csv_practice_copy(Db& live, CsvEntity entity, const platform::OwnPath& target) {
  std::span<const std::string_view> tables = carried_tables(entity);
  const char* live_file = sqlite3_db_filename(live.raw(), "main");
  // A database without a file of its own (in memory) is copied whole.
  if (tables.empty() || live_file == nullptr || *live_file == '\0') {
    return copy_database_to_file(live, target);
  }
  std::string target_text = path_text(target);
  std::error_code ec;
  if (fs::exists(fs::symlink_status(target, ec))) return fail(fmt::format("File {} sudah ada", target_text));
  if (auto why = write_trimmed_copy(live, target, tables)) {
    remove_temp_database(target);
    return fail(fmt::format("Gagal membuat backup ke {}: {}", target_text, *why));
  }
  return ok();
}

}  // namespace orven::db
