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

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "db/intake.h"
#include "db/intake/columns.h"
#include "db/penjualan.h"
#include "db/schema.h"
#include "db/snapshot.h"
#include "db/stored_rules.h"
#include "db/user.h"
#include "test_support/app_fixture.h"
#include "test_support/intake_shop.h"
#include "test_support/own_path.h"
#include "test_support/sale_args.h"
#include "test_support/temp_dir.h"
#include "test_support/test_db.h"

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
  // What the insert fills in: every text led by `lead`, every figure `figure`,
  // so that records made alike differ.
  std::string lead = {};
  std::int64_t figure = 1;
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

// A value of the column's declared form (a set's first value, a time, a
// date, a figure's lowest) where the column's default is none of that form;
// none for any other column.
std::optional<WrittenValue> written_form_value(std::string_view table, std::string_view column,
                                               const std::optional<std::string>& default_value) {
  const StoredRules& rules = stored_rules();
  for (const StoredBound& bound : rules.bounds) {
    if (bound.table != table || bound.column != column) continue;
    if (default_value && bound.holds(std::stoll(*default_value))) return std::nullopt;
    return WrittenValue{std::string(column), std::nullopt, bound.low};
  }
  std::optional<std::string> text = test::declared_form_text(table, column);
  if (!text || default_value) return std::nullopt;
  return WrittenValue{std::string(column), std::move(text)};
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
    if (given || q.int64(3) == 0) continue;
    // A column of a declared form takes a value of it, its default where that is one.
    if (std::optional<WrittenValue> of_form = written_form_value(row.table, name, q.opt_text(4))) {
      values.push_back(std::move(*of_form));
      continue;
    }
    if (q.storage_class(4) != SQLITE_NULL) continue;
    std::string type = q.text(2);
    if (intake::affinity_of(type) == intake::Affinity::Text) {
      values.push_back({name, row.lead + written_passing_text(row.table, name)});
    } else {
      values.push_back({name, std::nullopt, row.figure});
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

// Makes each record that the file's rows name through a link their writers
// keep by its key (StoredLink) and that the file lacks, each with the key its
// row names and the other columns its table requires filled in (their texts
// led by the key and their figures the key, so that no two share a name, a
// code or what they name in turn), until none is lacking: the rows then
// stand beside the records they name, as a writer stores them.
void written_make_named_records(Db& db) {
  for (bool made = true; made;) {
    made = false;
    for (const StoredLink& link : stored_rules().links) {
      if (link.kind != StoredLinkKind::Exists || !link.names.empty()) continue;
      auto q = db.query_uncached(
          fmt::format("SELECT DISTINCT c.\"{0}\" FROM main.\"{1}\" c WHERE {2} "
                      "AND NOT EXISTS (SELECT 1 FROM main.\"{3}\" p WHERE p.\"{4}\" = c.\"{0}\")",
                      link.column, link.table, stored_link_applies_sql(link, "main"), link.parent, link.key));
      std::vector<WrittenValue> keys;
      while (q.step()) {
        if (q.storage_class(0) == SQLITE_TEXT) {
          keys.push_back({std::string(link.key), q.text(0)});
        } else {
          keys.push_back({std::string(link.key), std::nullopt, q.int64(0)});
        }
      }
      for (const WrittenValue& key : keys) {
        written_insert(db, {std::string(link.parent),
                            {key},
                            key.text.value_or(std::to_string(key.number)),
                            key.text ? 1 : key.number});
        made = true;
      }
    }
  }
  // A sale made for the lines naming it asks what they ask and is paid it,
  // as the checkout stores it.
  const StoredRowRule& total = sale_total_of_lines();
  std::string asked =
      fmt::format(fmt::runtime(kSaleTotalAskedSql),
                  fmt::arg("lines", fmt::format("({})", stored_link_sql(total.figures.front().sql, "main"))));
  db.exec(
      fmt::format("UPDATE main.penjualan AS c SET total_harga = {0}, bayar = {0} "
                  "WHERE EXISTS (SELECT 1 FROM main.penjualan_detail d WHERE d.id_penjualan = c.id_penjualan)",
                  asked));
}

// Whether the table is one row its writer only rewrites (the point
// settings): a rule across its rows pins its key, which a fresh file already
// holds. A case writes that row, never a second beside it.
bool written_one_row_table(Db& db, std::string_view table) {
  for (const StoredRowRule& r : stored_rules().rows) {
    if (r.table != table || r.uses.size() != 1 || r.uses.front() != r.column) continue;
    auto q = db.query_uncached(fmt::format("PRAGMA main.table_info(\"{}\")", table));
    while (q.step()) {  // cid, name, type, notnull, dflt_value, pk
      if (q.text(1) == r.column && q.int64(5) != 0) return true;
    }
  }
  return false;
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

// Both roads take the file, or both refuse it at the table for `reason`
// ("baris ... kolom ... {why}").
void expect_written_verdicts(test::IntakeRoadVerdicts& roads, const fs::path& file, const std::string& table,
                             const std::optional<std::string>& reason) {
  auto [restore, import] = roads.verdicts(file);
  if (!reason) {
    EXPECT_TRUE(restore) << restore.error();
    EXPECT_TRUE(import) << import.error();
    return;
  }
  ASSERT_FALSE(restore);
  EXPECT_EQ(restore.error(), fmt::format(fmt::runtime(kWrittenRestoreRefused), table, *reason));
  ASSERT_FALSE(import);
  EXPECT_EQ(import.error(), fmt::format(fmt::runtime(kWrittenImportRefused), table, *reason));
}

bool written_refused_by_schema(const DbError& e) {
  return std::string_view(e.what()).find("UNIQUE constraint failed") != std::string_view::npos;
}

// A fresh file of the program's schema, at its newest version.
fs::path written_empty_file(const fs::path& dir) {
  fs::path empty = dir / "kosong.db";
  Db db = Db::open(test::own_path(empty));
  apply_schema_steps(db, LATEST_SCHEMA_VERSION);
  ensure_ticket_nonce_table(db);
  return empty;
}

TEST(WriterRules, EveryWriterRuleRefusesAFileOnBothRoads) {
  test::TempDir dir;
  test::IntakeRoadVerdicts roads(dir.path());
  fs::path empty = written_empty_file(dir.path());
  int n = 0;
  int tried = 0;
  for (const WrittenCase& c : written_cases()) {
    SCOPED_TRACE(c.what);
    fs::path file = dir / fmt::format("berkas-{}.db", ++n);
    fs::copy_file(empty, file);
    std::string reason;
    {
      Db db = Db::open(test::own_path(file));
      // The rows stand alone: no record they name, no list their kinds keep to.
      db.exec("PRAGMA foreign_keys = OFF; PRAGMA ignore_check_constraints = ON; PRAGMA synchronous = OFF");
      try {
        for (const WrittenRow& row : c.rows) {
          if (written_one_row_table(db, row.table)) db.exec(fmt::format("DELETE FROM \"{}\"", row.table));
          written_insert(db, row);
        }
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
    expect_written_verdicts(roads, file, c.table, reason);
    fs::remove(file);
  }
  EXPECT_GT(tried, 0);
}

// A record's rows, one a line: the table's columns named in `columns`, each
// line's values in their order (NULL for none).
struct AcrossCase {
  std::string what;
  std::string table;
  std::vector<std::string> columns;
  std::vector<std::vector<std::optional<std::int64_t>>> rows;
  std::vector<std::string> texts = {};  // text columns and their values, in pairs, the same on every row
  // Refused at this row and column for this reason; taken where the row is 0.
  std::int64_t row = 0;
  std::string column = {};
  std::string reason = {};
  // The rule tried: a row rule's condition, or a record rule's group and count.
  std::string rule = {};
};

// The rules across a row's columns and a record's rows, named as the cases do.
std::string across_rule_name(const StoredRowRule& r) { return std::string(r.holds); }
std::string across_rule_name(const StoredGroupRule& r) {
  std::string name = fmt::format("{} by", r.table);
  for (std::string_view g : r.group) name += fmt::format(" {}", g);
  if (!r.counted.empty()) name += fmt::format(" where {}", r.counted);
  return name;
}

// `n` rows of one record (its first column `fixed`), the other two columns
// numbered 1, 2, ...: each row a unit or product of its own, the first of
// conversion 1 and the others above it.
std::vector<std::vector<std::optional<std::int64_t>>> across_numbered(std::int64_t n, std::int64_t fixed) {
  std::vector<std::vector<std::optional<std::int64_t>>> rows;
  for (std::int64_t i = 1; i <= n; ++i) rows.push_back({fixed, i, i});
  return rows;
}

// The condition of the one rule a writer keeps across the row at the column.
std::string across_rule_at(std::string_view table, std::string_view column) {
  std::vector<std::string> found;
  for (const StoredRowRule& r : stored_rules().rows) {
    if (r.table == table && r.column == column) found.push_back(std::string(r.holds));
  }
  EXPECT_EQ(found.size(), 1u) << table << "." << column;
  return found.empty() ? std::string() : found.front();
}

// The condition of the one rule a writer keeps across the row at the column
// that reads `used` too.
std::string across_rule_reading(std::string_view table, std::string_view column, std::string_view used) {
  std::vector<std::string> found;
  for (const StoredRowRule& r : stored_rules().rows) {
    if (r.table != table || r.column != column) continue;
    if (std::find(r.uses.begin(), r.uses.end(), used) != r.uses.end()) found.push_back(std::string(r.holds));
  }
  EXPECT_EQ(found.size(), 1u) << table << "." << column << " reading " << used;
  return found.empty() ? std::string() : found.front();
}

TEST(WriterRules, EveryRuleAcrossColumnsAndRowsRefusesAFileOnBothRoadsAtItsEdge) {
  const std::string persen = "persen";
  // The day numbers' running part, within what the number writer gives:
  // 2^53 - 1 and no more.
  const std::string sale_numbers = across_rule_at("penjualan", "id_penjualan");
  const std::string sale_total = across_rule_at("penjualan", "total_harga");
  const std::string sale_paid = across_rule_at("penjualan", "bayar");
  const std::vector<std::string> sale = {"id_penjualan", "INV-20261217-0001"};
  const std::string return_numbers = across_rule_at("retur_penjualan", "no_retur");
  const std::string count_numbers_in = across_rule_at("stok_masuk", "no_referensi");
  const std::string count_numbers_out = across_rule_at("stok_keluar", "no_referensi");
  const std::string ends_after_start = across_rule_at("promos", "end_at");
  const std::string settings_row_one = across_rule_at("point_setting", "id");
  const std::string at_buying_price = across_rule_at("stok_batch_fifo", "nilai_awal");
  const std::string keeps_its_price = across_rule_reading("stok_batch_fifo", "nilai_sisa", "nilai_awal");
  const std::vector<std::string> layer = {"id_produk", "jumlah_awal", "jumlah_sisa", "nilai_awal", "nilai_sisa"};
  const std::vector<std::string> adjusted = {"sumber", "penyesuaian", "tanggal_masuk", "2026-12-17 10:00:00"};
  const std::vector<std::string> rebuilt = {"sumber", "stok_awal", "tanggal_masuk", "2000-01-01 00:00:00"};
  const std::vector<AcrossCase> cases = {
      // A product's units: one to ten, each unit of measure once, one base unit.
      {"ten units of one product",
       "data_produk_satuan",
       {"id_produk", "id_satuan", "konversi"},
       across_numbered(10, 7)},
      {"eleven units of one product",
       "data_produk_satuan",
       {"id_produk", "id_satuan", "konversi"},
       across_numbered(11, 7),
       {},
       11,
       "id_produk",
       "di luar batas",
       "data_produk_satuan by id_produk"},
      {"a unit of measure twice in one product",
       "data_produk_satuan",
       {"id_produk", "id_satuan", "konversi"},
       {{7, 1, 1}, {7, 1, 12}},
       {},
       2,
       "id_satuan",
       "sudah dipakai",
       "data_produk_satuan by id_produk id_satuan"},
      {"one unit of measure in two products",
       "data_produk_satuan",
       {"id_produk", "id_satuan", "konversi"},
       {{7, 1, 1}, {8, 1, 1}}},
      {"two base units of one product",
       "data_produk_satuan",
       {"id_produk", "id_satuan", "konversi"},
       {{7, 1, 1}, {7, 2, 12}, {7, 3, 1}},
       {},
       3,
       "konversi",
       "di luar batas",
       "data_produk_satuan by id_produk where COALESCE(konversi, 1) = 1"},
      {"a unit without a conversion beside a base unit",
       "data_produk_satuan",
       {"id_produk", "id_satuan", "konversi"},
       {{7, 1, std::nullopt}, {7, 2, 1}},
       {},
       2,
       "konversi",
       "di luar batas",
       "data_produk_satuan by id_produk where COALESCE(konversi, 1) = 1"},
      {"a product without a base unit",
       "data_produk_satuan",
       {"id_produk", "id_satuan", "konversi"},
       {{7, 2, 12}, {8, 1, 1}},
       {},
       1,
       "konversi",
       "di luar batas",
       "data_produk_satuan by id_produk where COALESCE(konversi, 1) = 1"},
      // A promotion's rules: at most 100, each product and unit once.
      {"a hundred rules of one promotion",
       "promo_rules",
       {"promo_id", "id_produk", "id_satuan"},
       across_numbered(100, 7)},
      {"101 rules of one promotion",
       "promo_rules",
       {"promo_id", "id_produk", "id_satuan"},
       across_numbered(101, 7),
       {},
       101,
       "promo_id",
       "di luar batas",
       "promo_rules by promo_id"},
      {"a product and unit twice in one promotion",
       "promo_rules",
       {"promo_id", "id_produk", "id_satuan"},
       {{7, 3, 1}, {7, 3, 2}, {7, 3, 1}},
       {},
       3,
       "id_satuan",
       "sudah dipakai",
       "promo_rules by promo_id id_produk id_satuan"},
      // A rule's bonuses: at most 20, each product and unit once.
      {"twenty bonuses of one rule",
       "promo_bonuses",
       {"promo_rule_id", "id_produk", "id_satuan"},
       across_numbered(20, 7)},
      {"21 bonuses of one rule",
       "promo_bonuses",
       {"promo_rule_id", "id_produk", "id_satuan"},
       across_numbered(21, 7),
       {},
       21,
       "promo_rule_id",
       "di luar batas",
       "promo_bonuses by promo_rule_id"},
      {"a product and unit twice in one rule's bonuses",
       "promo_bonuses",
       {"promo_rule_id", "id_produk", "id_satuan"},
       {{7, 3, 1}, {8, 3, 1}, {7, 3, 1}},
       {},
       3,
       "id_satuan",
       "sudah dipakai",
       "promo_bonuses by promo_rule_id id_produk id_satuan"},
      // A discount rule's value: above 0, a percentage at most 100.
      {"a percentage of 100", "promo_rules", {"promo_id", "diskon_value"}, {{7, 100}}, {"tipe_diskon", persen}},
      {"a percentage of 101",
       "promo_rules",
       {"promo_id", "diskon_value"},
       {{7, 101}},
       {"tipe_diskon", persen},
       1,
       "diskon_value",
       "di luar batas",
       "tipe_diskon != 'persen' OR diskon_value <= 100"},
      {"a percentage of 0",
       "promo_rules",
       {"promo_id", "diskon_value"},
       {{7, 0}},
       {"tipe_diskon", persen},
       1,
       "diskon_value",
       "di luar batas",
       "tipe_diskon NOT IN ('persen', 'nominal') OR diskon_value > 0"},
      {"an amount of 101", "promo_rules", {"promo_id", "diskon_value"}, {{7, 101}}, {"tipe_diskon", "nominal"}},
      {"an amount of nothing",
       "promo_rules",
       {"promo_id", "diskon_value"},
       {{7, std::nullopt}},
       {"tipe_diskon", "nominal"},
       1,
       "diskon_value",
       "di luar batas",
       "tipe_diskon NOT IN ('persen', 'nominal') OR diskon_value > 0"},
      {"a buy-and-get rule without a value",
       "promo_rules",
       {"promo_id", "diskon_value"},
       {{7, std::nullopt}},
       {"tipe_diskon", "none"}},
      // A stock adjustment moves a piece; an opening stock is one piece to
      // 10^9 of a unit of 10^6 pieces.
      {"an adjustment in of no piece",
       "stok_masuk",
       {"id_produk", "qty"},
       {{7, 0}},
       {"sumber", "penyesuaian"},
       1,
       "qty",
       "di luar batas",
       "sumber IS NOT 'penyesuaian' OR qty > 0"},
      {"an adjustment out of no piece",
       "stok_keluar",
       {"id_produk", "qty"},
       {{7, 0}},
       {"sumber", "penyesuaian"},
       1,
       "qty",
       "di luar batas",
       "sumber IS NOT 'penyesuaian' OR qty > 0"},
      {"an adjustment of one piece", "stok_keluar", {"id_produk", "qty"}, {{7, 1}}, {"sumber", "penyesuaian"}},
      {"a sale's movement of no piece", "stok_keluar", {"id_produk", "qty"}, {{7, 0}}, {"sumber", "penjualan"}},
      {"an opening stock of no piece",
       "stok_masuk",
       {"id_produk", "qty"},
       {{7, 0}},
       {"sumber", "stok_awal"},
       1,
       "qty",
       "di luar batas",
       "sumber IS NOT 'stok_awal' OR qty BETWEEN 1 AND 1000000000000000"},
      {"an opening stock of 10^15 pieces",
       "stok_masuk",
       {"id_produk", "qty"},
       {{7, 1'000'000'000'000'000}},
       {"sumber", "stok_awal"}},
      {"an opening stock of 10^15 + 1 pieces",
       "stok_masuk",
       {"id_produk", "qty"},
       {{7, 1'000'000'000'000'001}},
       {"sumber", "stok_awal"},
       1,
       "qty",
       "di luar batas",
       "sumber IS NOT 'stok_awal' OR qty BETWEEN 1 AND 1000000000000000"},
      // A line's subtotal is its price times its quantity, yet a file of an
      // older version or of the online edition keeps a discounted one.
      {"a sale line discounted",
       "penjualan_detail",
       {"harga_jual", "jumlah", "subtotal", "diskon"},
       {{1500, 2, 2700, 300}},
       {},
       0,
       {},
       {},
       across_rule_at("penjualan_detail", "subtotal")},
      {"a purchase line below its price",
       "pembelian_detail",
       {"harga_beli", "jumlah", "subtotal"},
       {{1000, 2, 1900}},
       {},
       0,
       {},
       {},
       across_rule_at("pembelian_detail", "subtotal")},
      // A line's cost, its buying-price copy times its quantity, is a money amount.
      {"a sale line costing the money bound",
       "penjualan_detail",
       {"harga_jual", "jumlah", "subtotal", "harga_beli_copy"},
       {{1, 1, 1, 9'007'199'254'740'991}}},
      {"a sale line costing past the money bound",
       "penjualan_detail",
       {"harga_jual", "jumlah", "subtotal", "harga_beli_copy"},
       {{1, 3, 3, 4'503'599'627'370'496}},
       {},
       1,
       "harga_beli_copy",
       "di luar batas",
       across_rule_at("penjualan_detail", "harga_beli_copy")},
      {"a sale line costing past 64 bits",
       "penjualan_detail",
       {"harga_jual", "jumlah", "subtotal", "harga_beli_copy"},
       {{1, 1'000'000, 1'000'000, 9'007'199'254'740'991}},
       {},
       1,
       "harga_beli_copy",
       "di luar batas",
       across_rule_at("penjualan_detail", "harga_beli_copy")},
      // A sale's total is what its lines ask, their subtotals less the points'
      // discount: a sale without lines asks nothing.
      {"a sale of nothing without lines",
       "penjualan",
       {"total_harga", "potongan_point", "bayar"},
       {{0, 0, 0}},
       sale,
       0,
       {},
       {},
       sale_total},
      {"a sale without lines whose points took off 500",
       "penjualan",
       {"total_harga", "potongan_point", "bayar"},
       {{0, 500, 0}},
       sale},
      {"a sale of 1 without lines",
       "penjualan",
       {"total_harga", "potongan_point", "bayar"},
       {{1, 0, 1}},
       sale,
       1,
       "total_harga",
       "di luar batas",
       sale_total},
      // A cash sale is paid its total, a credit sale's down payment is below it.
      {"a cash sale of nothing paid nothing",
       "penjualan",
       {"total_harga", "bayar", "kredit"},
       {{0, 0, 0}},
       sale,
       0,
       {},
       {},
       sale_paid},
      {"a credit sale of nothing",
       "penjualan",
       {"total_harga", "bayar", "kredit"},
       {{0, 0, 1}},
       sale,
       1,
       "bayar",
       "di luar batas",
       sale_paid},
      // A day's number is one the number writer gives, so that the next is too.
      {"a sale numbered at the number writer's bound",
       "penjualan",
       {"total_harga"},
       {{0}},
       {"id_penjualan", "INV-20261217-9007199254740991"},
       0,
       {},
       {},
       sale_numbers},
      {"a sale numbered one past the number writer's bound",
       "penjualan",
       {"total_harga"},
       {{0}},
       {"id_penjualan", "INV-20261217-9007199254740992"},
       1,
       "id_penjualan",
       "di luar batas",
       sale_numbers},
      {"a sale numbered 2^63-1",
       "penjualan",
       {"total_harga"},
       {{0}},
       {"id_penjualan", "INV-20261217-9223372036854775807"},
       1,
       "id_penjualan",
       "di luar batas",
       sale_numbers},
      {"a sale numbered with twenty digits in small letters",
       "penjualan",
       {"total_harga"},
       {{0}},
       {"id_penjualan", "inv-20261217-99999999999999999999"},
       1,
       "id_penjualan",
       "di luar batas",
       sale_numbers},
      {"a sale id of another form holding twenty digits",
       "penjualan",
       {"total_harga"},
       {{0}},
       {"id_penjualan", "TRX-99999999999999999999"},
       0,
       {},
       {},
       sale_numbers},
      {"a return numbered at the number writer's bound",
       "retur_penjualan",
       {"total_refund"},
       {{0}},
       {"no_retur", "RTR-20261217-9007199254740991"}},
      {"a return numbered with twenty digits",
       "retur_penjualan",
       {"total_refund"},
       {{0}},
       {"no_retur", "RTR-20261217-12345678901234567890"},
       1,
       "no_retur",
       "di luar batas",
       return_numbers},
      {"a count's movement in numbered 2^63-1",
       "stok_masuk",
       {"id_produk", "qty"},
       {{7, 1}},
       {"sumber", "opname", "no_referensi", "OPN-20261217-9223372036854775807"},
       1,
       "no_referensi",
       "di luar batas",
       count_numbers_in},
      {"a count's movement out numbered with twenty digits",
       "stok_keluar",
       {"id_produk", "qty"},
       {{7, 1}},
       {"sumber", "opname", "no_referensi", "OPN-20261217-99999999999999999999"},
       1,
       "no_referensi",
       "di luar batas",
       count_numbers_out},
      {"a sale's movement whose reference looks like a count's",
       "stok_keluar",
       {"id_produk", "qty"},
       {{7, 1}},
       {"sumber", "penjualan", "no_referensi", "OPN-20261217-99999999999999999999"}},
      // A promotion ends no earlier than it starts, its times read as its
      // writer normalises them: a bare date ends at the day's last second.
      {"a promotion ending a second before it starts",
       "promos",
       {"prioritas"},
       {{1}},
       {"start_at", "2026-02-01 00:00:00", "end_at", "2026-01-31 23:59:59"},
       1,
       "end_at",
       "di luar batas",
       ends_after_start},
      {"a promotion ending as it starts",
       "promos",
       {"prioritas"},
       {{1}},
       {"start_at", "2026-02-01 10:00:00", "end_at", "2026-02-01 10:00:00"}},
      {"a promotion ending on the bare date it starts",
       "promos",
       {"prioritas"},
       {{1}},
       {"start_at", "2026-02-01 10:00:00", "end_at", "2026-02-01"}},
      {"a promotion without an end", "promos", {"prioritas"}, {{1}}, {"start_at", "2026-02-01 10:00:00"}},
      {"a promotion ending a minute before it starts in the online edition's form",
       "promos",
       {"prioritas"},
       {{1}},
       {"start_at", "2026-02-01T10:00:00.000Z", "end_at", "2026-02-01 09:59"},
       1,
       "end_at",
       "di luar batas",
       ends_after_start},
      // The point settings are row 1, which a fresh file holds: a second row
      // is settings no one reads.
      {"the point settings again as row 2",
       "point_setting",
       {"id"},
       {{2}},
       {},
       2,
       "id",
       "di luar batas",
       settings_row_one},
      // A FIFO layer spent holds no value.
      {"a spent layer keeping 5",
       "stok_batch_fifo",
       {"id_produk", "jumlah_sisa", "nilai_sisa"},
       {{7, 0, 5}},
       {},
       1,
       "nilai_sisa",
       "di luar batas",
       "jumlah_sisa != 0 OR nilai_sisa = 0"},
      // A layer no purchase line priced came in at a buying price, a whole
      // number of rupiah a piece, and keeps exactly its pieces' worth at it;
      // the rebuild's layers, at any price, keep it within two rupiah a piece.
      {"an adjustment's layer at 3,000 a piece with 4 of 10 left",
       "stok_batch_fifo",
       layer,
       {{7, 10, 4, 30'000, 12'000}},
       adjusted,
       0,
       {},
       {},
       keeps_its_price},
      {"an adjustment's layer with 4 of 10 left worth a rupiah more",
       "stok_batch_fifo",
       layer,
       {{7, 10, 4, 30'000, 12'001}},
       adjusted,
       1,
       "nilai_sisa",
       "di luar batas",
       keeps_its_price},
      {"an adjustment's whole layer with a rupiah less left",
       "stok_batch_fifo",
       layer,
       {{7, 10, 10, 30'000, 29'999}},
       adjusted,
       1,
       "nilai_sisa",
       "di luar batas",
       keeps_its_price},
      {"an adjustment's whole layer at 100,030,000 for 30,000",
       "stok_batch_fifo",
       layer,
       {{7, 10, 10, 30'000, 100'030'000}},
       adjusted,
       1,
       "nilai_sisa",
       "di luar batas",
       keeps_its_price},
      {"an adjustment's whole layer left at 1",
       "stok_batch_fifo",
       layer,
       {{7, 10, 10, 30'000, 1}},
       adjusted,
       1,
       "nilai_sisa",
       "di luar batas",
       keeps_its_price},
      {"an adjustment's whole layer left at 0",
       "stok_batch_fifo",
       layer,
       {{7, 10, 10, 30'000, 0}},
       adjusted,
       1,
       "nilai_sisa",
       "di luar batas",
       keeps_its_price},
      {"an adjustment's layer worth a rupiah more than whole rupiah a piece",
       "stok_batch_fifo",
       layer,
       {{7, 10, 10, 30'001, 30'001}},
       adjusted,
       1,
       "nilai_awal",
       "di luar batas",
       at_buying_price},
      {"an adjustment's layer kept whole at 1",
       "stok_batch_fifo",
       layer,
       {{7, 10, 10, 1, 1}},
       adjusted,
       1,
       "nilai_awal",
       "di luar batas",
       at_buying_price},
      {"an adjustment's layer at a buying price of 0",
       "stok_batch_fifo",
       layer,
       {{7, 10, 10, 0, 0}},
       adjusted,
       0,
       {},
       {},
       at_buying_price},
      {"an adjustment's layer at 1 a piece",
       "stok_batch_fifo",
       layer,
       {{7, 10, 10, 10, 10}},
       adjusted,
       0,
       {},
       {},
       at_buying_price},
      {"a rebuilt layer of 12 pieces at 11,000",
       "stok_batch_fifo",
       layer,
       {{7, 12, 12, 11'000, 11'000}},
       rebuilt,
       0,
       {},
       {},
       at_buying_price},
      {"a rebuilt layer of 12 at 11,000 with 5 left two rupiah a piece above its share",
       "stok_batch_fifo",
       layer,
       {{7, 12, 5, 11'000, 4'593}},
       rebuilt,
       0,
       {},
       {},
       keeps_its_price},
      {"a rebuilt layer of 12 at 11,000 with 5 left past two rupiah a piece above its share",
       "stok_batch_fifo",
       layer,
       {{7, 12, 5, 11'000, 4'594}},
       rebuilt,
       1,
       "nilai_sisa",
       "di luar batas",
       keeps_its_price},
      {"a rebuilt layer of 12 at 11,000 with 5 left two rupiah a piece below its share",
       "stok_batch_fifo",
       layer,
       {{7, 12, 5, 11'000, 4'574}},
       rebuilt,
       0,
       {},
       {},
       keeps_its_price},
      {"a rebuilt layer of 12 at 11,000 with 5 left past two rupiah a piece below its share",
       "stok_batch_fifo",
       layer,
       {{7, 12, 5, 11'000, 4'573}},
       rebuilt,
       1,
       "nilai_sisa",
       "di luar batas",
       keeps_its_price},
      {"a layer of another time at 11,000 for 12",
       "stok_batch_fifo",
       layer,
       {{7, 12, 12, 11'000, 11'000}},
       adjusted,
       1,
       "nilai_awal",
       "di luar batas",
       at_buying_price},
  };
  // Every such rule of the writers is tried at its edge here.
  std::set<std::string> tried;
  for (const AcrossCase& c : cases) tried.insert(c.rule);
  for (const StoredRowRule& r : stored_rules().rows) EXPECT_TRUE(tried.contains(across_rule_name(r))) << r.holds;
  for (const StoredGroupRule& r : stored_rules().groups)
    EXPECT_TRUE(tried.contains(across_rule_name(r))) << across_rule_name(r);

  test::TempDir dir;
  test::IntakeRoadVerdicts roads(dir.path());
  fs::path empty = written_empty_file(dir.path());
  int n = 0;
  for (const AcrossCase& c : cases) {
    SCOPED_TRACE(c.what);
    fs::path file = dir / fmt::format("lintas-{}.db", ++n);
    fs::copy_file(empty, file);
    {
      Db db = Db::open(test::own_path(file));
      db.exec("PRAGMA foreign_keys = OFF; PRAGMA synchronous = OFF");
      for (const auto& values : c.rows) {
        WrittenRow row{c.table, {}};
        for (std::size_t i = 0; i < c.columns.size(); ++i) {
          // A NULL is a text of none: the insert binds it as NULL.
          if (values[i]) row.values.push_back({c.columns[i], std::nullopt, *values[i]});
        }
        for (std::size_t t = 0; t + 1 < c.texts.size(); t += 2) row.values.push_back({c.texts[t], c.texts[t + 1]});
        written_insert(db, row);
        for (std::size_t i = 0; i < c.columns.size(); ++i) {
          if (values[i]) continue;
          db.query_uncached(fmt::format("UPDATE \"{}\" SET \"{}\" = NULL WHERE rowid = ?1", c.table, c.columns[i]))
              .bind_all(db.last_insert_id())
              .run();
        }
      }
      written_make_named_records(db);
    }
    std::optional<std::string> reason;
    if (c.row != 0) reason = fmt::format("baris {} kolom '{}' {}", c.row, c.column, c.reason);
    expect_written_verdicts(roads, file, c.table, reason);
  }
}

// A purchase layer of 10 pieces from a line of 2 boxes of 12 at 11,000
// (22,000 for 24 pieces) came in at its share, 9,167: that and what is left
// of it at its price a piece within the takes' rounding is taken on both
// roads, any other value refused at the layer's row and column.
struct LinePricedCase {
  std::string what;
  std::int64_t jumlah_sisa = 0;
  std::int64_t nilai_awal = 0;
  std::int64_t nilai_sisa = 0;
  std::string column = {};  // refused here; taken where empty
};

TEST(WriterRules, APurchaseLayerIsWorthItsLinesShareOnBothRoads) {
  const std::vector<LinePricedCase> cases = {
      {"its share, whole", 10, 9'167, 9'167},
      {"its share, 4 of 10 left at the share of 4", 4, 9'167, 3'667},
      {"its share, 4 of 10 left a rupiah off the share of 4", 4, 9'167, 3'668},
      {"its share, 4 of 10 left two rupiah a piece above its price", 4, 9'167, 3'674},
      {"its share, 4 of 10 left past two rupiah a piece above its price", 4, 9'167, 3'675, "nilai_sisa"},
      {"a rupiah past its share", 10, 9'168, 9'168, "nilai_awal"},
      {"a rupiah short of its share", 10, 9'166, 9'166, "nilai_awal"},
      {"100,030,000 for its share of 22,000", 10, 100'030'000, 100'030'000, "nilai_awal"},
      {"kept whole at 1", 10, 1, 1, "nilai_awal"},
      {"kept whole at 0", 10, 0, 0, "nilai_awal"},
      {"its share, what is left 100,030,000", 10, 9'167, 100'030'000, "nilai_sisa"},
      {"its share, 4 of 10 left at 1", 4, 9'167, 1, "nilai_sisa"},
  };
  test::TempDir dir;
  test::IntakeRoadVerdicts roads(dir.path());
  fs::path empty = written_empty_file(dir.path());
  int n = 0;
  for (const LinePricedCase& c : cases) {
    SCOPED_TRACE(c.what);
    fs::path file = dir / fmt::format("lapisan-{}.db", ++n);
    fs::copy_file(empty, file);
    {
      Db db = Db::open(test::own_path(file));
      db.exec("PRAGMA foreign_keys = OFF; PRAGMA synchronous = OFF");
      written_insert(db, {"pembelian_detail",
                          {{"id_pembelian_detail", std::nullopt, 1},
                           {"id_produk", std::nullopt, 7},
                           {"jumlah", std::nullopt, 2},
                           {"konversi_copy", std::nullopt, 12},
                           {"harga_beli", std::nullopt, 11'000},
                           {"harga_copy", std::nullopt, 11'000},
                           {"subtotal", std::nullopt, 22'000}}});
      written_insert(db, {"stok_batch_fifo",
                          {{"id_produk", std::nullopt, 7},
                           {"id_pembelian_detail", std::nullopt, 1},
                           {"tanggal_masuk", "2026-12-17 10:00:00"},
                           {"sumber", "pembelian"},
                           {"jumlah_awal", std::nullopt, 10},
                           {"jumlah_sisa", std::nullopt, c.jumlah_sisa},
                           {"nilai_awal", std::nullopt, c.nilai_awal},
                           {"nilai_sisa", std::nullopt, c.nilai_sisa}}});
      written_make_named_records(db);
    }
    std::optional<std::string> reason;
    if (!c.column.empty()) reason = fmt::format("baris 1 kolom '{}' di luar batas", c.column);
    expect_written_verdicts(roads, file, "stok_batch_fifo", reason);
  }
}

// The sales the writers leave are each held to their lines and their kind,
// and every one passes both roads: cash and on credit, with points redeemed
// (past what the lines ask, so the sale asks nothing), with a bonus line
// bought at a price, edited with its points, and voided with its lines.
TEST(WriterRules, EverySaleItsWritersLeavePassesBothRoads) {
  test::AppFixture fx;
  auto run = [&](const std::string& name, Json args) {
    Result<Json> r = fx.run(name, std::move(args));
    EXPECT_TRUE(r) << name << ": " << (r ? "" : r.error());
    return r ? *r : Json();
  };
  auto as_admin = [&](const std::string& name, Json args) {
    args["actorId"] = 1;
    return run(name, std::move(args));
  };
  run("db_setup_initialize", {{"data",
                               {{"nama_toko", "Toko"},
                                {"admin_nama", "Budi"},
                                {"admin_username", "budi"},
                                {"admin_password", "rahasia123"}}}});
  as_admin("db_create_kategori", {{"data", {{"nama_kategori", "Minuman"}}}});
  std::int64_t dus = as_admin("db_create_satuan", {{"data", {{"nama_satuan", "DUS"}}}}).get<std::int64_t>();
  Json kopi = test::intake_product_data(1, dus, "KOPI-1", "Kopi");
  kopi["stok_awal"] = 1000;
  as_admin("db_create_produk", {{"data", kopi}});
  as_admin("db_create_member", {{"data", {{"nama", "Ani"}}}});
  as_admin("db_save_point_setting", {{"data", test::intake_point_setting_data()}});
  const Json bonus{{"id_produk", test::kIntakeKopi},
                   {"id_satuan", 1},
                   {"harga_jual", 500},
                   {"jumlah", 1},
                   {"subtotal", 500},
                   {"is_bonus", true}};
  // The member's sale of `jumlah` pieces at 1,500 and the `extra` lines,
  // redeeming `points` at 100 each, paid what it asks; `id` edits that sale.
  auto member_sale = [&](std::int64_t jumlah, std::int64_t points, const Json& extra,
                         const std::optional<std::string>& id = std::nullopt) {
    Json args = test::cash_sale_args(1, test::kIntakeKopi, 1500, jumlah);
    Json& data = args["data"];
    data["id_member"] = 1;
    std::int64_t lines = 1500 * jumlah;
    for (const Json& line : extra) {
      data["items"].push_back(line);
      lines += line["subtotal"].get<std::int64_t>();
    }
    std::int64_t total = std::max<std::int64_t>(0, lines - points * 100);
    data["total_harga"] = data["bayar"] = data["diterima"] = total;
    if (id) {
      data["id_penjualan"] = *id;
      run("db_update_penjualan", args);
      return *id;
    }
    data["point_digunakan"] = points;
    data["potongan_point"] = points * 100;
    return run("db_checkout", args)["id_penjualan"].get<std::string>();
  };
  member_sale(20, 0, Json::array());
  std::string with_bonus = member_sale(1, 10, Json::array({bonus}));
  member_sale(1, 20, Json::array());
  member_sale(2, 10, Json::array({bonus}), with_bonus);
  run("db_checkout", test::intake_credit_sale_args(1));
  std::string voided = run("db_checkout", test::cash_sale_args(1, test::kIntakeKopi, 1500, 2))["id_penjualan"];
  as_admin("db_void_penjualan", {{"idPenjualan", voided}, {"alasan", "Salah input"}});
  Json overpaid = test::cash_sale_args(1, test::kIntakeKopi, 1500, 1);
  overpaid["data"]["bayar"] = overpaid["data"]["diterima"] = 5000;
  run("db_checkout", overpaid);

  test::TempDir dir;
  {
    Db db = fx.open();
    // The shop holds each kind of sale named above.
    EXPECT_EQ(
        test::dump_rows(db,
                        "SELECT total_harga, bayar, potongan_point, kredit, status, "
                        "(SELECT COUNT(*) FROM penjualan_detail d WHERE d.id_penjualan = p.id_penjualan "
                        "AND d.is_bonus = 1) FROM penjualan p ORDER BY rowid"),
        (std::vector<std::string>{"30000|30000|0|0|selesai|0", "2500|2500|1000|0|selesai|1", "0|0|2000|0|selesai|0",
                                  "3000|1000|0|1|selesai|0", "3000|3000|0|0|void|0", "1500|5000|0|0|selesai|0"}));
    ASSERT_TRUE(copy_database_to_file(db, test::own_path(dir.path()) / "toko.db").ok());
  }
  test::IntakeRoadVerdicts roads(dir.path());
  auto [restore, import] = roads.verdicts(dir / "toko.db");
  EXPECT_TRUE(restore) << restore.error();
  EXPECT_TRUE(import) << import.error();
}

}  // namespace
}  // namespace orven::db
