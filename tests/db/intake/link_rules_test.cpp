// Every link between records that a file brings in is declared with what the
// writers keep across it (db/stored_rules.h, StoredLink and StoredWithin):
// each column of the program's tables that names another record, as the
// engine's own schema shows it, has its rule; and each kept link and limit,
// broken in turn on a shop the writers made, is refused on both roads at its
// row and column.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fmt/format.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/actor_ticket.h"
#include "db/intake.h"
#include "db/intake/columns.h"
#include "db/schema_steps.h"
#include "db/stored_rules.h"
#include "db/user.h"
#include "test_support/intake_shop.h"
#include "test_support/own_path.h"
#include "test_support/sale_args.h"
#include "test_support/temp_dir.h"

namespace orven::db {
namespace {

namespace fs = std::filesystem;

constexpr const char* kLinkRestoreRefused =
    "Gagal memulihkan tabel '{}': baris {} kolom '{}' di luar batas. Backup ini tidak dipakai — tidak ada yang "
    "berubah.";
constexpr const char* kLinkImportRefused =
    "Gagal mengimpor tabel '{}': baris {} kolom '{}' di luar batas. Rapikan data di sumber (mis. duplikat) lalu "
    "coba lagi — tidak ada yang berubah.";

// One column of a fresh file's table, as the engine describes it.
struct LinkSchemaColumn {
  std::string name;
  bool sole_key = false;        // the table's primary key, alone: the row's own name
  std::string references = {};  // the table its declared foreign key names
  std::string referenced = {};  // and the column there
};

// The program's schema at its newest version, as the start makes it.
Db link_fresh_file() {
  Db fresh = Db::open_memory();
  apply_schema_steps(fresh, LATEST_SCHEMA_VERSION);
  ensure_ticket_nonce_table(fresh);
  return fresh;
}

// The columns of `table` in the engine's words: its columns, its primary key
// and its declared foreign keys.
std::vector<LinkSchemaColumn> link_schema_columns(Db& db, const std::string& table) {
  std::vector<LinkSchemaColumn> columns;
  int keys = 0;
  auto info = db.query_uncached(fmt::format("PRAGMA main.table_info(\"{}\")", table));
  while (info.step()) {  // cid, name, type, notnull, dflt_value, pk
    columns.push_back({info.text(1), info.int64(5) > 0});
    keys += info.int64(5) > 0 ? 1 : 0;
  }
  for (LinkSchemaColumn& c : columns) c.sole_key = c.sole_key && keys == 1;
  auto foreign = db.query_uncached(fmt::format("PRAGMA main.foreign_key_list(\"{}\")", table));
  while (foreign.step()) {  // id, seq, table, from, to, ...
    for (LinkSchemaColumn& c : columns) {
      if (c.name != foreign.text(3)) continue;
      c.references = foreign.text(2);
      c.referenced = foreign.opt_text(4).value_or("");
    }
  }
  return columns;
}

// Whether the column names another record: a declared foreign key, or a
// name of the program's one convention for ids and references of others
// (id_x, x_id, id_ref, no_referensi, voided_by); the row's own primary key
// names itself.
bool link_names_a_record(const LinkSchemaColumn& c) {
  if (!c.references.empty()) return true;
  if (c.sole_key) return false;
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (std::size_t at = c.name.find('_'); at != std::string::npos; at = c.name.find('_', start)) {
    parts.push_back(c.name.substr(start, at - start));
    start = at + 1;
  }
  parts.push_back(c.name.substr(start));
  if (parts.size() > 1 && parts.back() == "by") return true;
  return std::any_of(parts.begin(), parts.end(),
                     [](const std::string& p) { return p == "id" || p == "ref" || p == "referensi"; });
}

bool link_has_column(Db& db, std::string_view table, std::string_view column) {
  return intake::file_column(db, "main", table, column).has_value();
}

TEST(LinkRules, EveryColumnNamingARecordHasItsLinkRule) {
  Db fresh = link_fresh_file();
  const StoredRules& rules = stored_rules();
  std::set<std::string> covered;
  int named = 0;
  for (const intake::TableRule& table : intake::table_rules()) {
    covered.insert(table.name);
    for (const LinkSchemaColumn& c : link_schema_columns(fresh, table.name)) {
      if (!link_names_a_record(c)) continue;
      ++named;
      SCOPED_TRACE(fmt::format("{}.{}", table.name, c.name));
      std::vector<const StoredLink*> declared;
      for (const StoredLink& link : rules.links) {
        if (link.table == table.name && link.column == c.name) declared.push_back(&link);
      }
      EXPECT_FALSE(declared.empty()) << "names another record and has no link rule";
      if (c.references.empty()) continue;
      // A key the schema declares is kept, to the record it declares.
      for (const StoredLink* link : declared) {
        EXPECT_EQ(link->kind, StoredLinkKind::Exists);
        EXPECT_EQ(link->parent, c.references);
        if (!c.referenced.empty()) {
          EXPECT_EQ(link->key, c.referenced);
        }
      }
    }
  }
  EXPECT_GT(named, 0);
  // Every rule names what the schema holds, so none outlives its column.
  for (const StoredLink& link : rules.links) {
    SCOPED_TRACE(fmt::format("{}.{}", link.table, link.column));
    EXPECT_TRUE(covered.contains(std::string(link.table)));
    EXPECT_TRUE(link_has_column(fresh, link.table, link.column));
    if (link.kind != StoredLinkKind::Exists) {
      EXPECT_TRUE(link.parent.empty() && link.names.empty() && link.none.empty() && link.when.empty());
      continue;
    }
    EXPECT_TRUE(link_has_column(fresh, link.parent, link.key));
    for (const StoredColumn& used : link.uses) EXPECT_TRUE(link_has_column(fresh, used.table, used.column));
  }
  for (const StoredWithin& within : rules.withins) {
    SCOPED_TRACE(fmt::format("{}.{}", within.table, within.column));
    EXPECT_TRUE(link_has_column(fresh, within.table, within.column));
    for (const StoredColumn& used : within.uses) EXPECT_TRUE(link_has_column(fresh, used.table, used.column));
  }
  // Every text of every rule reads as SQL: an empty file of the program's
  // schema passes.
  Status empty = check_intake(fresh, "main", IntakeRoad::Restore);
  EXPECT_TRUE(empty) << (empty ? "" : empty.error());
}

// A shop the writers made through the bridge, with every kind of link
// between its records: the intake's shop, a promotion with a bonus, a sale
// to the member earning points, and an older version's held sale (no
// writer makes one any more). Answers its backup.
fs::path link_writers_shop(const fs::path& dir) {
  fs::path base = dir / "dasar.db";
  {
    test::Program program(dir / "toko", test::free_port());
    test::SetUpShop shop = test::set_up_shop(program);
    auto call = [&](const std::string& name, Json args) {
      args["actorId"] = shop.admin_id;
      return test::intake_answered(program.call(name, args.dump(), shop.admin_ticket), name);
    };
    test::seed_intake_shop(program, shop.admin_ticket, shop.admin_id);
    call("db_save_promo", {{"data",
                            {{"nama", "Beli 2 Gratis 1"},
                             {"tipe", "buy_get"},
                             {"rules", Json::array({{{"id_produk", test::kIntakeKopi},
                                                     {"id_satuan", 1},
                                                     {"beli_qty", 2},
                                                     {"bonuses", Json::array({{{"id_produk", test::kIntakeKopi},
                                                                               {"id_satuan", 1},
                                                                               {"bonus_qty", 1}}})}}})}}}});
    Json sale = test::cash_sale_args(shop.admin_id, test::kIntakeKopi, 1500, 7);
    sale["data"]["id_member"] = 1;
    test::intake_answered(program.call("db_checkout", sale.dump(), shop.admin_ticket), "a member's sale");
    Json backup = call("db_backup_now", Json::object());
    fs::copy_file(backup["path"].get<std::string>(), base);
  }
  Db db = Db::open(test::own_path(base));
  db.exec(
      "INSERT INTO penjualan_draft (kode_draft, cart_json, user_id, created_at) "
      "SELECT 'DRAFT-1', '[]', id, '2026-01-05 10:00:00' FROM users ORDER BY id LIMIT 1");
  return base;
}

// What a case breaks: a row of a table at its column, with the value it is
// set to there (no other row of the table holds it).
struct LinkBreak {
  std::string what;
  std::string table;
  std::string column;
  std::int64_t rowid = 0;
  SqlValue value;
};

// The place of the row holding the value at the column, in its table's own
// order (a row's own key moves it).
std::int64_t link_break_place(Db& db, const LinkBreak& b) {
  auto q = db.query_uncached(fmt::format(
      "SELECT COUNT(*) FROM main.\"{0}\" WHERE rowid <= (SELECT rowid FROM main.\"{0}\" WHERE \"{1}\" = ?1)", b.table,
      b.column));
  bind_values(q, {b.value});
  return q.single_int64();
}

// The column a broken value is refused at: that of the first rule across the
// row's columns the value breaks too, which the intake looks at before the
// links (a layer's value is also what is left of it at its price a piece);
// else its own, or, where another kept link of the row reads it and stands
// before it in the table, that link's (a return line's unit is also the unit
// of the sale line its product names).
std::string link_refused_column(Db& db, const LinkBreak& b) {
  for (const StoredRowRule& rule : stored_rules().rows) {
    if (rule.table != b.table || rule.broken_taken) continue;
    auto q = db.query_uncached(fmt::format("SELECT NOT COALESCE(({}), 0) FROM main.\"{}\" c WHERE c.\"{}\" = ?1",
                                           stored_row_rule_sql(rule, "main"), b.table, b.column));
    bind_values(q, {b.value});
    if (q.step() && q.int64(0) != 0) return std::string(rule.column);
  }
  std::vector<std::string> broken = {b.column};
  for (const StoredLink& link : stored_rules().links) {
    if (link.table != b.table || link.kind != StoredLinkKind::Exists) continue;
    for (const StoredColumn& used : link.uses) {
      if (used.table == b.table && used.column == b.column) broken.emplace_back(link.column);
    }
  }
  auto q = db.query_uncached(fmt::format("PRAGMA main.table_info(\"{}\")", b.table));
  while (q.step()) {
    if (std::find(broken.begin(), broken.end(), q.text(1)) != broken.end()) return q.text(1);
  }
  return b.column;
}

// Where the intake refuses a broken value: at the row of a table it looks at
// first whose rule reads the value among the figures of its record's other
// rows (a sale's total, which a line moved to no sale no longer makes up);
// else at the value's own row.
struct LinkRefusedAt {
  std::string table;
  std::int64_t place = 0;
  std::string column;
};

LinkRefusedAt link_refused_at(Db& db, const LinkBreak& b) {
  std::vector<std::string_view> order = intake_tables();
  auto position = [&](std::string_view table) { return std::find(order.begin(), order.end(), table) - order.begin(); };
  for (const StoredRowRule& rule : stored_rules().rows) {
    if (rule.broken_taken || position(rule.table) >= position(b.table)) continue;
    bool reads = false;
    for (const StoredRowFigure& figure : rule.figures) {
      for (const StoredColumn& used : figure.uses) reads = reads || (used.table == b.table && used.column == b.column);
    }
    if (!reads) continue;
    auto q = db.query_uncached(
        fmt::format("SELECT (SELECT COUNT(*) FROM main.\"{0}\" WHERE rowid <= c.rowid) FROM main.\"{0}\" c "
                    "WHERE NOT COALESCE(({1}), 0) ORDER BY c.rowid LIMIT 1",
                    rule.table, stored_row_rule_sql(rule, "main")));
    if (q.step()) return {std::string(rule.table), q.int64(0), std::string(rule.column)};
  }
  return {b.table, link_break_place(db, b), link_refused_column(db, b)};
}

// For each link the writers keep, the first row of the shop it holds of, set
// to name a record no table holds; for each limit, the first row it counts,
// set one past what its record leaves it.
std::vector<LinkBreak> link_breaks(Db& db) {
  std::vector<LinkBreak> breaks;
  for (const StoredLink& link : stored_rules().links) {
    if (link.kind != StoredLinkKind::Exists) continue;
    std::string what = fmt::format("{}.{} naming no {}", link.table, link.column, link.parent);
    auto row = db.query_uncached(
        fmt::format("SELECT c.rowid, typeof(c.\"{}\") FROM main.\"{}\" c WHERE {} ORDER BY c.rowid LIMIT 1",
                    link.column, link.table, stored_link_applies_sql(link, "main")));
    if (!row.step()) {
      ADD_FAILURE() << what << ": the writers' shop holds no row the link holds of";
      continue;
    }
    SqlValue nothing = row.text(1) == "text" ? SqlValue(std::string("TIDAK-ADA")) : SqlValue(std::int64_t{999'999});
    breaks.push_back({what, std::string(link.table), std::string(link.column), row.int64(0), nothing});
  }
  for (const StoredWithin& within : stored_rules().withins) {
    std::string what = fmt::format("{}.{} one past its record's limit", within.table, within.column);
    // The first counted row, and what its record leaves it.
    std::optional<std::pair<std::int64_t, double>> row = test::first_counted_within(db, within);
    if (!row) {
      ADD_FAILURE() << what << ": the writers' shop holds no row the limit counts";
      continue;
    }
    breaks.push_back({what, std::string(within.table), std::string(within.column), row->first,
                      SqlValue(static_cast<std::int64_t>(row->second) + 1)});
  }
  return breaks;
}

TEST(LinkRules, EveryKeptLinkAndLimitRefusesAFileOnBothRoadsAtItsRow) {
  test::TempDir dir;
  fs::path base = link_writers_shop(dir.path());
  test::IntakeRoadVerdicts roads(dir.path());
  {
    // The writers' shop itself passes on both roads.
    auto [restore, import] = roads.verdicts(base);
    ASSERT_TRUE(restore) << restore.error();
    ASSERT_TRUE(import) << import.error();
  }
  std::vector<LinkBreak> breaks;
  {
    Db db = Db::open_read_only(test::own_path(base));
    breaks = link_breaks(db);
  }
  EXPECT_EQ(breaks.size(), stored_rules().withins.size() +
                               std::count_if(stored_rules().links.begin(), stored_rules().links.end(),
                                             [](const StoredLink& l) { return l.kind == StoredLinkKind::Exists; }));
  int n = 0;
  for (const LinkBreak& b : breaks) {
    SCOPED_TRACE(b.what);
    fs::path file = dir / fmt::format("putus-{}.db", ++n);
    fs::copy_file(base, file);
    LinkRefusedAt at;
    {
      Db db = Db::open(test::own_path(file));
      db.exec("PRAGMA foreign_keys = OFF");
      auto update = db.query_uncached(fmt::format("UPDATE \"{}\" SET \"{}\" = ?1 WHERE rowid = ?2", b.table, b.column));
      bind_values(update, {b.value, b.rowid});
      update.run();
      at = link_refused_at(db, b);
    }
    auto [restore, import] = roads.verdicts(file);
    ASSERT_FALSE(restore);
    EXPECT_EQ(restore.error(), fmt::format(kLinkRestoreRefused, at.table, at.place, at.column));
    ASSERT_FALSE(import);
    EXPECT_EQ(import.error(), fmt::format(kLinkImportRefused, at.table, at.place, at.column));
    fs::remove(file);
  }
}

}  // namespace
}  // namespace orven::db
