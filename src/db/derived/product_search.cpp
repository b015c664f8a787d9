// The counter's search lists (see product_search.h). The lists hold only
// what the search orders by; whether a product really matches is always
// decided by the search's own LIKE, so a list may hold more than it needs to,
// never less.

#include "db/derived/product_search.h"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <cstdint>

#include "db/derived/derived_data.h"
#include "db/store/money.h"

namespace orven::db {
namespace {

// One row per active product: its place in the search order and the text its
// pieces are cut from (name, code and unit barcodes in lower case, each
// followed by a line break, so that every two characters of a line are the
// start of a three-character piece).
//
// `urut` numbers the products in the order of their names (binary), then ids,
// with wide gaps, so a product renamed or added takes a number between its
// neighbours' and no other product moves; `kunci` is that number with the
// in-stock flag above it (2^62 when the stock does not cover the smallest
// unit): the search order itself. The word index `cari_produk_teks` keeps the
// three-character pieces of each text under its `kunci`, so every piece's
// list of products comes out in the search order, compressed by SQLite's
// full-text engine instead of one row per piece and product.
constexpr std::string_view kSearchListTables =
    "CREATE TABLE IF NOT EXISTS cari_produk ("
    "id_produk INTEGER PRIMARY KEY, habis INTEGER NOT NULL, nama TEXT NOT NULL, konversi_min INTEGER, "
    "teks TEXT NOT NULL, urut INTEGER NOT NULL, kunci INTEGER NOT NULL);"
    "CREATE INDEX IF NOT EXISTS idx_cari_produk_urut ON cari_produk(habis, nama);"
    "CREATE INDEX IF NOT EXISTS idx_cari_produk_tempat ON cari_produk(urut);"
    "CREATE UNIQUE INDEX IF NOT EXISTS idx_cari_produk_kunci ON cari_produk(kunci);"
    "CREATE VIRTUAL TABLE IF NOT EXISTS cari_produk_teks USING fts5(teks, content='cari_produk', "
    "content_rowid='kunci', tokenize='trigram case_sensitive 1', detail=none, columnsize=0);"
    // The pieces themselves, for a two-character text: the pieces that start
    // with it.
    "CREATE VIRTUAL TABLE IF NOT EXISTS cari_produk_kata USING fts5vocab(cari_produk_teks, 'row');"
    // A row here while a bulk rewrite runs, or after a product found no free
    // number: the triggers stand still and the search asks the records until
    // the refill.
    "CREATE TABLE IF NOT EXISTS cari_produk_jeda (x INTEGER);"
    // The numbers being spread out again, while a trigger does it.
    "CREATE TABLE IF NOT EXISTS cari_produk_geser (n INTEGER NOT NULL, dari INTEGER NOT NULL, sampai INTEGER NOT NULL);"
    // The product a write names, while its trigger puts it in the lists.
    "CREATE TABLE IF NOT EXISTS cari_produk_antrian (id_produk INTEGER);";

// The tables of the lists as they were kept before the word index: a file
// that has them is converted at its next start.
constexpr std::string_view kSearchOldLists =
    "SELECT EXISTS (SELECT 1 FROM main.sqlite_master WHERE type = 'table' AND name = 'cari_produk_gram') "
    "OR (EXISTS (SELECT 1 FROM main.sqlite_master WHERE type = 'table' AND name = 'cari_produk') "
    "AND NOT EXISTS (SELECT 1 FROM pragma_table_info('cari_produk') WHERE name = 'kunci'))";

constexpr std::string_view kSearchTriggerNames[] = {
    "cari_produk_antrian_masuk", "cari_produk_baru",          "cari_produk_ubah",
    "cari_produk_pindah",        "cari_produk_hapus",         "cari_produk_satuan_baru",
    "cari_produk_satuan_ubah",   "cari_produk_satuan_pindah", "cari_produk_satuan_hapus"};

// The number space: 2^62 numbers, the in-stock flag above them.
constexpr std::string_view kSearchTop = "4611686018427387904";
// The gap between neighbours' numbers when they are counted afresh, and the
// step a product added after the last one or before the first takes from it.
// The word index stores each list as the differences of its numbers, so the
// gap is small: a few steps of halving, then a spread.
constexpr std::string_view kSearchStep = "128";
// The least gap a range's numbers may leave when they are spread out again.
constexpr std::string_view kSearchLeastGap = "16";
// Where the first number goes: room below it for products added before all.
constexpr std::string_view kSearchFirst = "1099511627776";

// "habis" is 0 when the stock covers the smallest unit, the search's own
// "p.stok_dasar >= ps.konversi" on that unit.
constexpr std::string_view kSearchHabis = "CASE WHEN p.stok_dasar >= u.k THEN 0 ELSE 1 END";
constexpr std::string_view kSearchTeks =
    "lower(p.nama_produk || char(10) || p.kode_produk || char(10) || coalesce(u.kode, '')) || char(10)";

constexpr std::string_view kSearchListsPaused = "NOT EXISTS (SELECT 1 FROM cari_produk_jeda)";

// A row's key: its number, raised above the number space when out of stock.
std::string search_habis_top() { return saturated_product_sql("habis", kSearchTop); }

// The number of the listed product just before (nama {nama}, id {id}) in the
// name order, or just after it; other products only.
std::string search_neighbour(std::string_view nama, std::string_view id, bool before) {
  std::string_view lt = before ? "<" : ">";
  std::string_view dir = before ? "DESC" : "ASC";
  return fmt::format(
      "COALESCE((SELECT c.urut FROM data_produk d JOIN cari_produk c ON c.id_produk = d.id_produk "
      "WHERE d.is_active = 1 AND d.nama_produk = {nama} AND d.id_produk {lt} {id} ORDER BY d.id_produk {dir} LIMIT 1), "
      "(SELECT c.urut FROM data_produk d JOIN cari_produk c ON c.id_produk = d.id_produk "
      "WHERE d.is_active = 1 AND d.nama_produk {lt} {nama} ORDER BY d.nama_produk {dir}, d.id_produk {dir} LIMIT 1))",
      fmt::arg("nama", nama), fmt::arg("id", id), fmt::arg("lt", lt), fmt::arg("dir", dir));
}

// The gap the products of range g (its numbers between g.dari and g.sampai)
// get when they are spread out evenly.
constexpr std::string_view kSearchSpreadGap =
    "((g.sampai - g.dari) / ((SELECT COUNT(*) FROM cari_produk c WHERE c.urut > g.dari AND c.urut < g.sampai) + 2))";

// A free number between the neighbours of product {id} named {nama}, or NULL
// when none is left: the middle of the gap, or a fixed step from the last or
// first product.
std::string search_free_number(std::string_view nama, std::string_view id) {
  return fmt::format(
      "(SELECT CASE WHEN s - a < 2 THEN NULL WHEN a = 0 AND s = {top} THEN {first} "
      "WHEN s = {top} AND s - a > {step} THEN a + {step} WHEN a = 0 AND s > {step} THEN s - {step} "
      "ELSE a + (s - a) / 2 END FROM (SELECT {before} AS a, {after} AS s))",
      fmt::arg("top", kSearchTop), fmt::arg("step", kSearchStep), fmt::arg("first", kSearchFirst),
      fmt::arg("before", fmt::format("COALESCE({}, 0)", search_neighbour(nama, id, true))),
      fmt::arg("after", fmt::format("COALESCE({}, {})", search_neighbour(nama, id, false), kSearchTop)));
}

// The product's row as the records give it now (p the product, u its units).
std::string search_product_source(std::string_view id) {
  return fmt::format(
      "FROM data_produk p, (SELECT MIN(konversi) AS k, group_concat(kode_produk, char(10)) AS kode "
      "FROM data_produk_satuan WHERE id_produk = {id}) u WHERE p.id_produk = {id} AND p.is_active = 1",
      fmt::arg("id", id));
}

// Product {id} needs a new number: it is listed now and either was not, or
// under another name.
std::string search_needs_number(std::string_view id) {
  return fmt::format("NOT EXISTS (SELECT 1 FROM cari_produk c WHERE c.id_produk = {id} AND c.nama IS p.nama_produk)",
                     fmt::arg("id", id));
}

// The statements that put product {id} in the lists anew: its old words out,
// its row kept or made (its number kept while its name stays), its words in.
// When no number is left between its neighbours, the products around them
// (64 on each side, else 1,024, 16,384, every one) are numbered again evenly
// (at most a step apart), in the first of those ranges that leaves them a
// least gap; should even that fail, the lists pause.
std::string search_rebuild_of(std::string_view id) {
  std::string free_number = search_free_number("p.nama_produk", id);
  std::string paused_guard = std::string(" AND ") + std::string(kSearchListsPaused);
  // The place first (its neighbours' numbers, under range 0), then the
  // ranges in turn, each only while none before leaves room; then only the
  // range that does stays.
  std::string place = fmt::format(
      "INSERT INTO cari_produk_geser (n, dari, sampai) SELECT 0, b, e FROM (SELECT {before} AS b, {after} AS e "
      "{source} AND {needs} AND {free} IS NULL);",
      fmt::arg("before", fmt::format("COALESCE({}, 0)", search_neighbour("p.nama_produk", id, true))),
      fmt::arg("after", fmt::format("COALESCE({}, {})", search_neighbour("p.nama_produk", id, false), kSearchTop)),
      fmt::arg("source", search_product_source(id)), fmt::arg("needs", search_needs_number(id)),
      fmt::arg("free", free_number));
  std::string roomy = fmt::format("{} >= {}", kSearchSpreadGap, kSearchLeastGap);
  std::string none_roomy = fmt::format("NOT EXISTS (SELECT 1 FROM cari_produk_geser g WHERE g.n > 0 AND {})", roomy);
  std::string spread_window = place;
  for (int n : {64, 1024, 16384}) {
    spread_window += fmt::format(
        "INSERT INTO cari_produk_geser (n, dari, sampai) SELECT {n}, "
        "COALESCE((SELECT urut FROM cari_produk WHERE urut <= p.dari ORDER BY urut DESC LIMIT 1 OFFSET {n}), 0), "
        "COALESCE((SELECT urut FROM cari_produk WHERE urut >= p.sampai ORDER BY urut LIMIT 1 OFFSET {n}), {top}) "
        "FROM cari_produk_geser p WHERE p.n = 0 AND {none};",
        fmt::arg("n", n), fmt::arg("top", kSearchTop), fmt::arg("none", none_roomy));
  }
  spread_window += fmt::format(
      "INSERT INTO cari_produk_geser (n, dari, sampai) SELECT {top}, 0, {top} FROM cari_produk_geser p "
      "WHERE p.n = 0 AND {none};"
      "DELETE FROM cari_produk_geser WHERE n = 0 OR rowid NOT IN (SELECT g.rowid FROM cari_produk_geser g "
      "WHERE g.n > 0 AND {roomy});",
      fmt::arg("top", kSearchTop), fmt::arg("none", none_roomy), fmt::arg("roomy", roomy));
  // The range's row leads, so the products are reached by their numbers.
  constexpr std::string_view kWindow =
      "cari_produk_geser g CROSS JOIN cari_produk c ON c.urut > g.dari AND c.urut < g.sampai";
  return fmt::format(
      "INSERT INTO cari_produk_teks (cari_produk_teks, rowid, teks) "
      "SELECT 'delete', kunci, teks FROM cari_produk WHERE id_produk = {id};"
      "{window}"
      "INSERT INTO cari_produk_teks (cari_produk_teks, rowid, teks) "
      "SELECT 'delete', c.kunci, c.teks FROM {window_rows} WHERE c.id_produk IS NOT {id};"
      "UPDATE cari_produk SET kunci = -1 - id_produk WHERE id_produk IN (SELECT c.id_produk FROM {window_rows});"
      "UPDATE cari_produk SET urut = w.urut, kunci = w.urut + {habis_top} FROM (SELECT c.id_produk, "
      "g.dari + {spread} AS urut "
      "FROM {window_rows}) w WHERE cari_produk.id_produk = w.id_produk;"
      "INSERT INTO cari_produk_teks (rowid, teks) "
      "SELECT c.kunci, c.teks FROM {window_rows} WHERE c.id_produk IS NOT {id};"
      "DELETE FROM cari_produk_geser;"
      "INSERT INTO cari_produk_jeda (x) SELECT 1 {source} AND {needs} AND {free} IS NULL;"
      "DELETE FROM cari_produk WHERE id_produk = {id} AND (NOT EXISTS (SELECT 1 {source}){paused});"
      "INSERT INTO cari_produk (id_produk, habis, nama, konversi_min, teks, urut, kunci) "
      "SELECT {id}, habis, nama, k, teks, urut, urut + {habis_top} FROM (SELECT {habis} AS habis, "
      "p.nama_produk AS nama, u.k AS k, {teks} AS teks, COALESCE((SELECT c.urut FROM cari_produk c "
      "WHERE c.id_produk = {id} AND c.nama IS p.nama_produk), {free}) AS urut {source}{paused}) "
      "WHERE urut IS NOT NULL ON CONFLICT (id_produk) DO UPDATE SET habis = excluded.habis, nama = excluded.nama, "
      "konversi_min = excluded.konversi_min, teks = excluded.teks, urut = excluded.urut, kunci = excluded.kunci;"
      "INSERT INTO cari_produk_teks (rowid, teks) SELECT kunci, teks FROM cari_produk WHERE id_produk = {id}{paused};",
      fmt::arg("id", id), fmt::arg("window", spread_window), fmt::arg("window_rows", kWindow),
      fmt::arg("habis_top", search_habis_top()),
      fmt::arg("spread", saturated_product_sql("row_number() OVER (ORDER BY c.urut)",
                                               fmt::format("MIN({}, {})", kSearchSpreadGap, kSearchStep))),
      fmt::arg("source", search_product_source(id)), fmt::arg("needs", search_needs_number(id)),
      fmt::arg("free", free_number), fmt::arg("habis", kSearchHabis), fmt::arg("teks", kSearchTeks),
      fmt::arg("paused", paused_guard));
}

std::string search_trigger(std::string_view name, std::string_view event, std::string_view when,
                           std::string_view body) {
  return fmt::format("CREATE TRIGGER IF NOT EXISTS {} AFTER {} FOR EACH ROW WHEN {}{} BEGIN {} END;", name, event,
                     kSearchListsPaused, when, body);
}

// A product to put in the lists anew: the writes' triggers name it here, and
// the one trigger on this table does the work, so the work's statements are
// held once in the schema, not in every trigger.
std::string search_queue(std::string_view id) {
  return fmt::format("INSERT INTO cari_produk_antrian (id_produk) VALUES ({});", id);
}

// A product's place changes with its name, code, active flag and with its
// stock crossing its smallest unit; its text with its texts and its units.
std::string search_list_triggers() {
  constexpr std::string_view kProductChanged =
      " AND (OLD.nama_produk IS NOT NEW.nama_produk OR OLD.kode_produk IS NOT NEW.kode_produk "
      "OR OLD.is_active IS NOT NEW.is_active OR EXISTS (SELECT 1 FROM cari_produk c WHERE c.id_produk = "
      "NEW.id_produk AND c.habis IS NOT (CASE WHEN NEW.stok_dasar >= c.konversi_min THEN 0 ELSE 1 END)))";
  constexpr std::string_view kUnitChanged =
      " AND (OLD.kode_produk IS NOT NEW.kode_produk OR OLD.konversi IS NOT NEW.konversi)";
  std::string old_and_new = search_queue("OLD.id_produk") + search_queue("NEW.id_produk");
  return search_trigger("cari_produk_antrian_masuk", "INSERT ON cari_produk_antrian", "",
                        search_rebuild_of("NEW.id_produk") + "DELETE FROM cari_produk_antrian;") +
         search_trigger("cari_produk_baru", "INSERT ON data_produk", "", search_queue("NEW.id_produk")) +
         search_trigger("cari_produk_ubah", "UPDATE OF nama_produk, kode_produk, stok_dasar, is_active ON data_produk",
                        std::string(" AND OLD.id_produk = NEW.id_produk") + std::string(kProductChanged),
                        search_queue("NEW.id_produk")) +
         search_trigger("cari_produk_pindah", "UPDATE OF id_produk ON data_produk",
                        " AND OLD.id_produk IS NOT NEW.id_produk", old_and_new) +
         search_trigger("cari_produk_hapus", "DELETE ON data_produk", "", search_queue("OLD.id_produk")) +
         search_trigger("cari_produk_satuan_baru", "INSERT ON data_produk_satuan", "", search_queue("NEW.id_produk")) +
         search_trigger("cari_produk_satuan_ubah", "UPDATE OF kode_produk, konversi ON data_produk_satuan",
                        std::string(" AND OLD.id_produk = NEW.id_produk") + std::string(kUnitChanged),
                        search_queue("NEW.id_produk")) +
         search_trigger("cari_produk_satuan_pindah", "UPDATE OF id_produk ON data_produk_satuan",
                        " AND OLD.id_produk IS NOT NEW.id_produk", old_and_new) +
         search_trigger("cari_produk_satuan_hapus", "DELETE ON data_produk_satuan", "", search_queue("OLD.id_produk"));
}

// Every active product, numbered in name order a step apart; the rows go in
// in id order, so the table's pages fill.
std::string search_rows_of_all() {
  return fmt::format(
      "INSERT INTO cari_produk (id_produk, habis, nama, konversi_min, teks, urut, kunci) "
      "SELECT id_produk, habis, nama, k, teks, urut, urut + {habis_top} FROM (SELECT p.id_produk, {habis} AS habis, "
      "p.nama_produk AS nama, u.k AS k, {teks} AS teks, "
      "{first} + {listed} AS urut "
      "FROM data_produk p LEFT JOIN (SELECT id_produk, MIN(konversi) AS k, group_concat(kode_produk, char(10)) AS kode "
      "FROM data_produk_satuan GROUP BY id_produk) u ON u.id_produk = p.id_produk WHERE p.is_active = 1) "
      "ORDER BY id_produk",
      fmt::arg("habis_top", search_habis_top()), fmt::arg("habis", kSearchHabis), fmt::arg("teks", kSearchTeks),
      fmt::arg("first", kSearchFirst),
      fmt::arg("listed",
               saturated_product_sql("row_number() OVER (ORDER BY p.nama_produk, p.id_produk)", kSearchStep)));
}

// Counting a gram's list stops at the length below which the list costs less
// to check product by product than walking the other grams' lists along it.
std::atomic<std::int64_t> search_short_list{kProductSearchShortList};
// Grams walked together: past a few, another list to agree on costs more
// than it skips.
constexpr std::size_t kSearchWalkedGrams = 6;
// Longer texts go to the records, where SQLite judges the pattern itself.
constexpr std::size_t kSearchLongestListedText = 1000;

constexpr std::string_view kSearchGramCount =
    "SELECT COUNT(*) FROM (SELECT 1 FROM cari_produk_teks WHERE cari_produk_teks MATCH ?1 LIMIT ?2)";
constexpr std::string_view kSearchPausedNow = "SELECT EXISTS (SELECT 1 FROM cari_produk_jeda)";
// The three-character pieces that start with a two-character gram.
constexpr std::string_view kSearchPiecesStartingWith =
    "SELECT term FROM cari_produk_kata WHERE term >= ?1 AND term < ?1 || char(1114111)";

bool search_gram_char(unsigned char c) { return c < 0x80 && c != '%' && c != '_' && c != '\n'; }

std::string quoted_piece(std::string_view piece) {
  std::string out = "\"";
  for (char c : piece) {
    out += c;
    if (c == '"') out += '"';
  }
  return out + "\"";
}

// Whether a trigger of the lists stands in the file with a text other than
// the one this build makes (SQLite keeps the statement without "IF NOT
// EXISTS" and its closing semicolon).
bool search_triggers_changed(Db& db) {
  std::string made = search_list_triggers();
  for (std::string_view name : kSearchTriggerNames) {
    std::optional<std::string> stored = db.query("SELECT sql FROM sqlite_master WHERE type = 'trigger' AND name = ?1")
                                            .bind_all(name)
                                            .first_text();
    if (!stored) continue;
    std::string text = *stored;
    text.insert(std::string_view("CREATE TRIGGER ").size(), "IF NOT EXISTS ");
    if (made.find(text + ";") == std::string::npos) return true;
  }
  return false;
}

}  // namespace

void ensure_product_search(Db& db) {
  if (db.query(kSearchOldLists).single_int64() != 0) {
    for (std::string_view name : kSearchTriggerNames) db.exec(fmt::format("DROP TRIGGER IF EXISTS {}", name));
    db.exec("DROP TABLE IF EXISTS cari_produk_gram; DROP TABLE IF EXISTS cari_produk;");
  } else if (search_triggers_changed(db)) {
    // Triggers of an earlier build: made again, the lists counted afresh.
    for (std::string_view name : kSearchTriggerNames) db.exec(fmt::format("DROP TRIGGER IF EXISTS {}", name));
    db.exec("INSERT INTO cari_produk_jeda (x) SELECT 1 WHERE NOT EXISTS (SELECT 1 FROM cari_produk_jeda)");
  }
  bool fresh = derived_table_missing(db, "cari_produk") || derived_table_missing(db, "cari_produk_teks");
  db.exec(kSearchListTables);
  db.exec(search_list_triggers());
  bool paused = db.query("SELECT COUNT(*) FROM cari_produk_jeda").single_int64() > 0;
  if (fresh || paused) refill_product_search(db);
}

void refill_product_search(Db& db) {
  db.exec(search_list_triggers());
  db.exec(
      "DELETE FROM cari_produk; DELETE FROM cari_produk_jeda; DELETE FROM cari_produk_geser;"
      "INSERT INTO cari_produk_teks (cari_produk_teks) VALUES ('delete-all');");
  db.exec(search_rows_of_all());
  // Written in one piece: a query then reads one list per piece instead of
  // one from each of the many pieces a rebuild leaves; later writes add
  // small pieces that the index merges as it goes.
  db.exec(
      "INSERT INTO cari_produk_teks (cari_produk_teks) VALUES ('rebuild');"
      "INSERT INTO cari_produk_teks (cari_produk_teks) VALUES ('optimize');");
  // Without figures for the new rows the planner takes the list for a large
  // unknown table and filters the whole product table before a walk of a
  // few rows: a sample's figures are taken as soon as there are rows.
  if (db.query("SELECT EXISTS (SELECT 1 FROM cari_produk)").single_int64() != 0) {
    db.exec("PRAGMA analysis_limit = 1000; ANALYZE main.cari_produk; PRAGMA analysis_limit = 0;");
  }
}

void clear_product_search(Db& db) {
  // Dropped rather than only paused: a connection that does not trust the
  // schema (the online-edition import's) refuses to write the products at
  // all while a trigger on them writes the word index, a virtual table.
  for (std::string_view name : kSearchTriggerNames) db.exec(fmt::format("DROP TRIGGER IF EXISTS {}", name));
  db.exec(
      "DELETE FROM cari_produk; DELETE FROM cari_produk_jeda; DELETE FROM cari_produk_geser;"
      "INSERT INTO cari_produk_teks (cari_produk_teks) VALUES ('delete-all');"
      "INSERT INTO cari_produk_jeda (x) VALUES (1);");
}

std::vector<std::string> product_search_grams(std::string_view text) {
  std::vector<std::string> runs(1);
  for (char ch : text) {
    auto c = static_cast<unsigned char>(ch);
    if (!search_gram_char(c)) {
      if (!runs.back().empty()) runs.emplace_back();
      continue;
    }
    runs.back() += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  }
  std::size_t longest = 0;
  for (const std::string& run : runs) longest = std::max(longest, run.size());
  if (longest < 2) return {};
  std::size_t size = longest >= 3 ? 3 : 2;
  std::vector<std::string> grams;
  for (const std::string& run : runs) {
    for (std::size_t i = 0; i + size <= run.size(); ++i) {
      std::string gram = run.substr(i, size);
      if (std::find(grams.begin(), grams.end(), gram) == grams.end()) grams.push_back(std::move(gram));
    }
  }
  return grams;
}

std::optional<std::string> product_search_match(Db& db, const std::vector<std::string>& grams) {
  std::string match;
  for (const std::string& gram : grams) {
    if (!match.empty()) match += " AND ";
    if (gram.size() >= 3) {
      match += quoted_piece(gram);
      continue;
    }
    // Every two characters of a text start one of its pieces (each line
    // ends with a break), so the products that hold a two-character gram
    // are those that hold any piece starting with it.
    std::string any;
    auto q = db.query(kSearchPiecesStartingWith);
    q.bind_all(gram);
    while (q.step()) any += (any.empty() ? "" : " OR ") + quoted_piece(q.text(0));
    if (any.empty()) return std::nullopt;
    match += "(" + any + ")";
  }
  return match;
}

void set_product_search_short_list(std::int64_t entries) { search_short_list.store(entries); }

ProductSearchPlan plan_product_search(Db& db, std::string_view text) {
  ProductSearchPlan plan;
  if (text.size() > kSearchLongestListedText || text.find('\0') != std::string_view::npos) return plan;
  // Lists that stand still (a bulk rewrite, or no free number left) may lack
  // products: the records answer until the refill.
  if (db.query(kSearchPausedNow).single_int64() != 0) return plan;
  std::vector<std::string> grams = product_search_grams(text);
  if (grams.empty()) {
    plan.source = ProductSearchPlan::Source::WholeList;
    return plan;
  }
  plan.source = ProductSearchPlan::Source::Grams;
  plan.gram = grams.front();
  if (grams.size() > 1) {
    const std::int64_t short_list = search_short_list.load();
    std::int64_t cap = short_list;
    for (const std::string& gram : grams) {
      std::optional<std::string> match = product_search_match(db, {gram});
      std::int64_t n = match ? db.query(kSearchGramCount).bind_all(*match, cap).single_int64() : 0;
      if (n < cap) {
        plan.gram = gram;
        cap = n;
        if (n == 0) break;
      }
    }
    // A short list is walked alone; when every list is long, the products
    // they all hold are walked, from pieces all over the text, first and last
    // among them: a product that holds them all holds most of the text, so
    // few fail its LIKE.
    if (cap >= short_list) {
      plan.source = ProductSearchPlan::Source::AllGrams;
      // The first gram counted leads.
      if (grams.size() <= kSearchWalkedGrams) {
        plan.grams = grams;
      } else {
        for (std::size_t i = 0; i < kSearchWalkedGrams; ++i)
          plan.grams.push_back(grams[i * (grams.size() - 1) / (kSearchWalkedGrams - 1)]);
      }
    }
  }
  if (plan.source == ProductSearchPlan::Source::Grams) plan.grams = {plan.gram};
  plan.match = product_search_match(db, plan.grams);
  return plan;
}

}  // namespace orven::db
