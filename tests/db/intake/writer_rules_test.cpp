// Every rule a writer keeps of the rows it stores refuses a file on both
// roads of the intake (the restore's private copy, the import's attached
// source), naming the table, row and column in the writer's own words. The
// rows are made from the writers' rules themselves (a hidden character in
// each checked text, one past each bound, a code a second record holds in
// other letters) and from every figure the readers read (one below zero), so
// a rule a writer adds is tried here with no new line.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fmt/format.h>

#include <cctype>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "db/intake.h"
#include "db/intake/columns.h"
#include "db/online_import.h"
#include "db/schema.h"
#include "db/store/front_door.h"
#include "db/store/own_files.h"
#include "db/stored_rules.h"
#include "db/user.h"
#include "test_support/app_fixture.h"
#include "test_support/temp_dir.h"

namespace orven::db {
namespace {

namespace fs = std::filesystem;

constexpr const char* kWrittenRestoreRefused =
    "Gagal memulihkan tabel '{}': {}. Backup ini tidak dipakai — tidak ada yang berubah.";
constexpr const char* kWrittenImportRefused =
    "Gagal mengimpor tabel '{}': {}. Rapikan data di sumber (mis. duplikat) lalu coba lagi — tidak ada yang "
    "berubah.";

// A value of one column of a row to insert; text is bound as text, a number
// as a whole number.
struct WrittenValue {
  std::string column;
  std::optional<std::string> text;
  std::int64_t number = 0;
};

struct WrittenRow {
  std::string table;
  std::vector<WrittenValue> values;
};

struct WrittenCase {
  std::string what;
  std::vector<WrittenRow> rows;
  std::string table;  // refused, at the last row inserted
  // "baris ... kolom ... {reason}" for that row's place in its table.
  std::function<std::string(std::int64_t place)> reason;
};

// A text every writer's check of the column takes (the column needs one
// whenever a row is made).
std::string written_passing_text(std::string_view table, std::string_view column) {
  for (const StoredText& rule : stored_rules().texts) {
    if (rule.table != table || rule.column != column) continue;
    for (const char* candidate : {"Nilai-1", "nilai1@toko.id", "081234567"}) {
      if (rule.check(candidate, "x")) return candidate;
    }
    ADD_FAILURE() << "no text passes " << table << "." << column;
  }
  return "Nilai-1";
}

// Inserts the row, every other column the table requires filled with a value
// its writer takes.
void written_insert(Db& db, const WrittenRow& row) {
  std::vector<WrittenValue> values = row.values;
  auto q = db.query_uncached(fmt::format("PRAGMA main.table_info(\"{}\")", row.table));
  while (q.step()) {  // cid, name, type, notnull, dflt_value, pk
    std::string name = q.text(1);
    bool given = false;
    for (const WrittenValue& v : values) given = given || v.column == name;
    if (given || q.int64(3) == 0 || q.storage_class(4) != SQLITE_NULL) continue;
    std::string type = q.text(2);
    if (intake::affinity_of(type) == intake::Affinity::Text) {
      values.push_back({name, written_passing_text(row.table, name)});
    } else {
      values.push_back({name, std::nullopt, 1});
    }
  }
  std::string columns;
  std::string holes;
  for (std::size_t i = 0; i < values.size(); ++i) {
    columns += fmt::format("{}\"{}\"", i ? ", " : "", values[i].column);
    holes += fmt::format("{}?{}", i ? ", " : "", i + 1);
  }
  auto insert = db.query_uncached(fmt::format("INSERT INTO \"{}\" ({}) VALUES ({})", row.table, columns, holes));
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (values[i].text) {
      insert.bind(static_cast<int>(i) + 1, *values[i].text);
    } else {
      insert.bind(static_cast<int>(i) + 1, values[i].number);
    }
  }
  insert.run();
}

// "baris {n} kolom '{column}'" and the writer's words, as the intake names them.
std::string written_reason(std::int64_t row, std::string_view column, const Status& written) {
  std::string where = fmt::format("baris {} kolom '{}'", row, column);
  if (written.error().starts_with(where)) return written.error();
  return fmt::format("{} {}", where, written.error());
}

std::vector<WrittenCase> written_cases() {
  std::vector<WrittenCase> cases;
  const StoredRules& rules = stored_rules();
  // A hidden character that reorders what follows it, refused by every text
  // check of every writer.
  const std::string hidden = "A\u202EB@toko.id";
  for (const StoredText& rule : rules.texts) {
    std::string table(rule.table);
    std::string column(rule.column);
    EXPECT_FALSE(rule.check(hidden, "x")) << table << "." << column << " takes a hidden character";
    cases.push_back({fmt::format("{}.{} holding U+202E", table, column),
                     {{table, {{column, hidden}}}},
                     table,
                     [&rule, hidden, column](std::int64_t place) {
                       return written_reason(place, column,
                                             rule.check(hidden, fmt::format("baris {} kolom '{}'", place, column)));
                     }});
  }
  for (const StoredBound& bound : rules.bounds) {
    std::string table(bound.table);
    std::string column(bound.column);
    for (std::int64_t past : {bound.low - 1, bound.high + 1}) {
      cases.push_back(
          {fmt::format("{}.{} at {}", table, column, past),
           {{table, {{column, std::nullopt, past}}}},
           table,
           [column](std::int64_t place) { return fmt::format("baris {} kolom '{}' di luar batas", place, column); }});
    }
  }
  for (const StoredCodeSpace& space : rules.codes) {
    // The first column holds the code; each column of the space in turn holds
    // it again, in other letters, for another record.
    const StoredCodeColumn& first = space.columns.front();
    for (std::size_t i = 0; i < space.columns.size(); ++i) {
      const StoredCodeColumn& again = space.columns[i];
      std::string what = fmt::format("{}.{} holding {}.{}'s code in other letters", again.table, again.column,
                                     first.table, first.column);
      // A code the column's own check takes, in capitals and in small
      // letters, for owners no row of a fresh file holds.
      std::string code = written_passing_text(first.table, first.column);
      std::string upper = code;
      std::string lower = code;
      for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
      for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
      WrittenRow one{std::string(first.table),
                     {{std::string(first.column), upper}, {std::string(first.owner), std::nullopt, 1001}}};
      WrittenRow two{std::string(again.table),
                     {{std::string(again.column), lower}, {std::string(again.owner), std::nullopt, 1002}}};
      cases.push_back(
          {what, {one, two}, std::string(again.table), [column = std::string(again.column)](std::int64_t place) {
             return fmt::format("baris {} kolom '{}' sudah dipakai", place, column);
           }});
    }
  }
  // Every figure the readers read is never below its low bound: zero, unless
  // its writer names another.
  for (const intake::TableRule& table : intake::table_rules()) {
    for (const intake::ColumnRule& column : table.columns) {
      if (column.read == intake::Read::Text) continue;
      std::int64_t below = column.bound.low - 1;
      cases.push_back({fmt::format("{}.{} at {}", table.name, column.name, below),
                       {{table.name, {{column.name, std::nullopt, below}}}},
                       table.name,
                       [column = column.name](std::int64_t place) {
                         return fmt::format("baris {} kolom '{}' di luar batas", place, column);
                       }});
    }
  }
  return cases;
}

bool written_refused_by_schema(const DbError& e) {
  return std::string_view(e.what()).find("UNIQUE constraint failed") != std::string_view::npos;
}

TEST(WriterRules, EveryWriterRuleRefusesAFileOnBothRoads) {
  test::TempDir dir;
  test::AppFixture app;
  OwnFiles own(app.app());
  fs::path tmp = dir / "tmp";
  fs::create_directories(tmp);
  fs::path empty = dir / "kosong.db";
  {
    Db db = Db::open(empty);
    apply_schema_steps(db, LATEST_SCHEMA_VERSION);
    ensure_ticket_nonce_table(db);
  }
  int n = 0;
  int tried = 0;
  for (const WrittenCase& c : written_cases()) {
    SCOPED_TRACE(c.what);
    fs::path file = dir / fmt::format("berkas-{}.db", ++n);
    fs::copy_file(empty, file);
    std::string reason;
    {
      Db db = Db::open(file);
      // The rows stand alone: no record they name, no list their kinds keep to.
      db.exec("PRAGMA foreign_keys = OFF; PRAGMA ignore_check_constraints = ON; PRAGMA synchronous = OFF");
      try {
        for (const WrittenRow& row : c.rows) written_insert(db, row);
      } catch (const DbError& e) {
        // The program's own schema already keeps such a file from being made.
        if (written_refused_by_schema(e)) continue;
        throw;
      }
      // The last row inserted, by its place in the table's own order.
      std::int64_t place = db.query_uncached(fmt::format("SELECT COUNT(*) FROM \"{}\" WHERE rowid <= ?1", c.table))
                               .bind_all(db.last_insert_id())
                               .single_int64();
      reason = c.reason(place);
    }
    ++tried;
    {
      Db restored = Db::open(file);
      Status verdict = check_intake(restored, "main", IntakeRoad::Restore);
      ASSERT_FALSE(verdict);
      EXPECT_EQ(verdict.error(), fmt::format(fmt::runtime(kWrittenRestoreRefused), c.table, reason));
    }
    {
      // The import attaches the door's copy of the source beside the shop;
      // the check reads only the attached file.
      Result<ForeignCopy> copy = copy_legacy_source(Road::LegacyImport, own, file, tmp);
      ASSERT_TRUE(copy) << copy.error();
      Db shop = Db::open(":memory:");
      attach_foreign_copy(shop, *copy, "legacy");
      Status verdict = check_intake(shop, "legacy", IntakeRoad::Import);
      ASSERT_FALSE(verdict);
      EXPECT_EQ(verdict.error(), fmt::format(fmt::runtime(kWrittenImportRefused), c.table, reason));
    }
    fs::remove(file);
  }
  EXPECT_GT(tried, 0);
}

}  // namespace
}  // namespace orven::db
